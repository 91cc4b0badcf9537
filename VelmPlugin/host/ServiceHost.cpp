/*
 * Brings the service up and down around one CLogic worker and three CLWS endpoints. Start picks
 * the log folder, installs a crash report when a private runtime directory exists, opens the main
 * and web-socket logs, builds the session settings, and starts the worker before the endpoints so
 * that command messages have a queue to go to. Stop undoes this in reverse: endpoints, then the
 * worker, then the endpoint library's log hooks, then the logs themselves. Stop tests logic_
 * first, so it does nothing before Start or after an earlier Stop.
 */
#include "host/ServiceHost.h"

#include "common/UtkText.h"
#include "platform/CrashReport.h"
#include "platform/ModulePath.h"
#include "platform/RuntimeDir.h"
#include "protocol/Version.h"

namespace velm {
namespace {

}  // namespace

ServiceHost::~ServiceHost()
{
    // Stop returns at once when Start never ran or Stop already ran, because both leave logic_
    // empty.
    Stop();
}

std::string ServiceHost::LogFolder()
{
    if (const char* logs = std::getenv("LOGS_DIRECTORY"); logs != nullptr && *logs != '\0') {
        std::string folder(logs);
        // Example: LOGS_DIRECTORY=/var/log/a:/var/log/b gives "/var/log/a/"; with no colon, find
        // returns npos and substr keeps the whole string.
        folder = folder.substr(0, folder.find(':'));  // systemd may list several
        return folder + "/";
    }
    // An unset or empty variable falls back to a folder beside the executable; both results end
    // with a slash so file names can be appended directly.
    return platform::DirectoryOf(platform::ExecutablePath()) + "/log/";
}

// The demo page and its client, served on the command port.
std::string ServiceHost::WebFolderPath() const
{
    // A configured web root is returned exactly as given, with nothing appended.
    if (!settings_.webRoot.empty())
        return settings_.webRoot;
    return platform::DirectoryOf(platform::ExecutablePath()) + "/web";
}

void ServiceHost::Start()
{
    const std::string logFolder = LogFolder();
    platform::CreateFolderTree(logFolder);  // without it the logs are simply missing

    // An empty runtime directory skips the crash report, and the && chain skips AddCrashHook when
    // InstallCrashReport fails, so queued logs are used only when both steps succeed.
    const std::string runtime = platform::PrivateRuntimeDir();
    // The logs are queued, so that no command waits for the disk, where the
    // crash handler writes out what is still queued; else each entry is
    // written as it is printed.
    const bool crashHandled = !runtime.empty() && platform::InstallCrashReport(runtime + "/VelmPlugin.dmp") &&
                              platform::AddCrashHook(&UTK_Log_WriteOutQueued);
    // Both logs go through the same lambda, so either both are queued or neither is.
    const auto createLog = [crashHandled](const std::string& path) {
        const std::u16string wide = Utf16Of(path);
        return crashHandled ? UTK_Log_CreateQueued(wide.c_str(), 0) : UTK_Log_Create(wide.c_str());
    };
    mainLog_ = createLog(logFolder + "VelmPlugin.log");
    webSocketLog_ = createLog(logFolder + "VELMLWS.log");
    // The endpoint library logs to the second log; Stop detaches it before deleting that log.
    CLWS::SetLog(webSocketLog_);
    CLWS::SetLibraryLogLevel(settings_.libraryLogLevels);

    UTK_Log_Print(mainLog_, u"VELM Plugin Version: %s\n", kPluginVersion16);
    if (settings_.loadedFrom.empty())
        UTK_Log_Print(mainLog_, u"Settings: no settings file, the defaults serve\n");
    else
        UTK_Log_Print(mainLog_, u"Settings: %hs\n", settings_.loadedFrom.c_str());

    SessionConfig session;
    session.logFolder = logFolder;
    // An empty modelTable setting means the table file named kFileName beside the executable.
    session.modelTable = settings_.modelTable.empty()
                             ? platform::DirectoryOf(platform::ExecutablePath()) + "/" + DeviceModelTable::kFileName
                             : settings_.modelTable;
    session.camera = settings_.camera;
    session.stillWaitMs = settings_.stillWaitMs;
    session.uploadTimeoutSeconds = settings_.uploadTimeoutSeconds;
    logic_.reset(new CLogic(mainLog_, session));
    // A failed Startup is only logged: the endpoints still start, and CLogic::Queue then drops the
    // commands they deliver.
    if (logic_->Startup(&endpoints_[0], &endpoints_[1], &endpoints_[2]) == kOk)
        UTK_Log_Print(mainLog_, u"Startup() success\n");
    else
        UTK_Log_Print(mainLog_, u"Startup() error\n");

    const int ports[3] = {settings_.previewPort[0], settings_.previewPort[1], settings_.commandPort};
    for (int i = 0; i < 3; ++i) {
        // Index 2 is the command endpoint: only it serves the web folder and gets CLogic's receive
        // handler with logic_ as its user value, while the preview endpoints get no handler.
        const bool commands = i == 2;
        ClwsOptions options = settings_.endpoint;
        options.webRoot = commands ? WebFolderPath() : std::string();
        // A preview client that falls behind gets the newest frame, not every old one.
        options.newestOnly = !commands;
        endpoints_[i].SetOptions(options);
        const bool started = endpoints_[i].StartupService(ports[i], commands ? &CLogic::CommandReceiveHandler : nullptr,
                                                          commands ? logic_.get() : nullptr);
        UTK_Log_Print(mainLog_,
                      started ? u"StartupService() success, port: %d\n" : u"StartupService() error, port: %d\n",
                      ports[i]);
    }
}

void ServiceHost::Stop()
{
    if (!logic_)
        return;
    // The ports are rebuilt from the settings only for the log lines, in the same order Start
    // used.
    const int ports[3] = {settings_.previewPort[0], settings_.previewPort[1], settings_.commandPort};
    for (int i = 0; i < 3; ++i) {
        endpoints_[i].CleanupService();
        UTK_Log_Print(mainLog_, u"CleanupService() success, port: %d\n", ports[i]);
    }
    // The worker is cleaned up after the endpoints and before the logs it writes to are deleted.
    logic_->Cleanup();
    logic_.reset();
    UTK_Log_Print(mainLog_, u"Cleanup() success\n");
    // The endpoint library's log level and log are cleared before the log objects are deleted.
    CLWS::SetLibraryLogLevel(0);
    CLWS::SetLog(nullptr);
    UTK_Log_Delete(mainLog_);
    UTK_Log_Delete(webSocketLog_);
    mainLog_ = nullptr;
    webSocketLog_ = nullptr;
}

}  // namespace velm
