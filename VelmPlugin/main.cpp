// VelmPlugin: the local service a web page drives the desk devices through.
#include <cstdio>
#include <cstring>
#include <string>

#include "host/CService.h"
#include "host/PluginSettings.h"
#include "host/ServiceHost.h"
#include "platform/ModulePath.h"
#include "platform/ServiceControl.h"
#include "protocol/Version.h"

namespace {

const char kUsage[] =
    "Usage: VelmPlugin --foreground [--config FILE]\n"
    "Serves the desk devices to web pages on ports 9999, 10001 and 25014 (loopback only).\n"
    "  --foreground   serve in this process until SIGTERM or SIGINT\n"
    "  --config FILE  settings file (default: VelmPlugin.conf beside the program when there is\n"
    "                 one, else /etc/velmplugin/VelmPlugin.conf)\n"
    "  --version      print the version\n";

const char kHint[] =
    "VelmPlugin is a service: start it with 'systemctl --user start velmplugin' or run 'VelmPlugin --foreground'.\n";

struct CommandLine {
    bool foreground = false;
    bool help = false;
    bool version = false;
    std::string config;
    bool configGiven = false;
    std::string error;
};

CommandLine Parse(int argc, char** argv)
{
    CommandLine line;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--foreground") {
            line.foreground = true;
        } else if (arg == "--help" || arg == "-h") {
            line.help = true;
        } else if (arg == "--version") {
            line.version = true;
        } else if (arg == "--config" && i + 1 < argc) {
            line.config = argv[++i];
            line.configGiven = true;
        } else {
            line.error = "unknown argument: " + arg;
        }
    }
    return line;
}

}  // namespace

int main(int argc, char** argv)
{
    const CommandLine line = Parse(argc, argv);
    if (!line.error.empty()) {
        std::fprintf(stderr, "VelmPlugin: %s\n%s", line.error.c_str(), kUsage);
        return 2;
    }
    if (line.help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (line.version) {
        std::printf("VelmPlugin %s\n", velm::kPluginVersion);
        return 0;
    }
    if (velm::platform::DecideStartMode(line.foreground) == velm::platform::StartMode::NotAService) {
        std::fputs(kHint, stdout);
        return 0;
    }

    // Before any thread starts, so that only the control handler sees the stop signals.
    velm::platform::StopSignal::BlockInThisThread();

    velm::PluginSettings settings;
    const std::string config =
        line.configGiven
            ? line.config
            : velm::PluginSettings::DefaultPath(velm::platform::DirectoryOf(velm::platform::ExecutablePath()));
    std::string error;
    if (!settings.Load(config, line.configGiven, &error)) {
        std::fprintf(stderr, "VelmPlugin: settings file %s: %s\n", config.c_str(), error.c_str());
        return 1;
    }
    settings.PublishReaderSettings();

    velm::ServiceHost host(settings);
    velm::CService service;
    return service.Run([&] { host.Start(); }, [&] { host.Stop(); });
}

// The card and watermark texts are drawn by LibGFX, whose fontconfig keeps
// its process-wide configuration until FcFini, which no library may call
// while others may still use fontconfig. LeakSanitizer reads this in
// sanitizer builds; elsewhere it is unused.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}
