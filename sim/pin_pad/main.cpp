// velm-sim-pinpad: the serial PIN pad on a pseudo-terminal.
//
//   velm-sim-pinpad FOLDER [NAME]
//       links FOLDER/NAME (default PINPAD) to the pad, listens for control
//       commands on FOLDER/NAME.control, prints "ready <link> <socket>" and
//       serves until SIGINT or SIGTERM.
//   velm-sim-pinpad --control SOCKET COMMAND...
//       sends one control command and prints the reply.
#include <csignal>
#include <cstdio>
#include <string>

#include "ControlChannel.h"
#include "PinPadSimulator.h"

namespace {
constexpr const char* kUsage =
    "usage: velm-sim-pinpad FOLDER [NAME]\n"
    "       velm-sim-pinpad --control SOCKET COMMAND...\n";

int Serve(const std::string& folder, const std::string& name)
{
    // Blocked before any thread starts, so that only sigwait sees them.
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stops, nullptr);

    velm::sim::PinPadSimulator pad;
    velm::sim::ControlChannel control;
    const std::string socketPath = folder + "/" + name + ".control";
    std::string error;
    if (!pad.Start(folder, name, &error) ||
        !control.Start(
            socketPath, [&pad](const std::string& line) { return pad.Execute(line); }, &error)) {
        fprintf(stderr, "velm-sim-pinpad: %s\n", error.c_str());
        return 1;
    }
    printf("ready %s %s\n", pad.LinkPath().c_str(), socketPath.c_str());
    fflush(stdout);
    int signal = 0;
    sigwait(&stops, &signal);
    control.Stop();
    pad.Stop();
    return 0;
}
}  // namespace

int main(int argc, char** argv)
{
    if (argc >= 4 && std::string(argv[1]) == "--control")
        return velm::sim::RunControlClient("velm-sim-pinpad", argc, argv);
    if (argc != 2 && argc != 3) {
        fputs(kUsage, stderr);
        return 2;
    }
    const std::string name = argc == 3 ? argv[2] : "PINPAD";
    if (name.empty() || name.find('/') != std::string::npos) {
        fputs(kUsage, stderr);
        return 2;
    }
    return Serve(argv[1], name);
}
