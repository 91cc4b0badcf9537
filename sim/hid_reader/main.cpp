// velm-sim-hid: the HID desk reader, simulated below a root folder.
//
//   velm-sim-hid [--swapped-ids] ROOT
//       lays the reader and its neighbours out below ROOT (README.md),
//       prints "ready ROOT ROOT/control" and serves until SIGINT or
//       SIGTERM; point the reader's library at it with VELM_HID_ROOT=ROOT.
//   velm-sim-hid --control SOCKET COMMAND...
//       sends one control command and prints the reply.
#include "HidReaderSimulator.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <pthread.h>
#include <string>

namespace {
constexpr const char* kUsage =
    "usage: velm-sim-hid [--swapped-ids] ROOT\n"
    "       velm-sim-hid --control SOCKET COMMAND...\n";

int SendCommand(int argc, char** argv)
{
    std::string command;
    for (int i = 3; i < argc; ++i)
        command += (i > 3 ? " " : "") + std::string(argv[i]);
    std::string error;
    std::string reply = velm::sim::hid::SendControlCommand(argv[2], command, &error);
    if (reply.empty()) {
        fprintf(stderr, "velm-sim-hid: %s\n", error.c_str());
        return 1;
    }
    printf("%s\n", reply.c_str());
    return reply.rfind("error", 0) == 0 ? 1 : 0;
}

int Serve(const std::string& root, bool swappedIds)
{
    // Blocked before the simulator's thread starts, so that only sigwait sees them.
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stops, nullptr);

    velm::sim::hid::HidReaderSimulator::Options options;
    options.swappedIds = swappedIds;
    velm::sim::hid::HidReaderSimulator reader(options);
    std::string error;
    if (!reader.Start(root, &error)) {
        fprintf(stderr, "velm-sim-hid: %s\n", error.c_str());
        return 1;
    }
    printf("ready %s %s\n", reader.Root().c_str(), reader.ControlPath().c_str());
    fflush(stdout);
    int signal = 0;
    sigwait(&stops, &signal);
    reader.Stop();
    return 0;
}
}  // namespace

int main(int argc, char** argv)
{
    if (argc >= 4 && std::strcmp(argv[1], "--control") == 0)
        return SendCommand(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], "--swapped-ids") == 0)
        return Serve(argv[2], true);
    if (argc == 2 && argv[1][0] != '-')
        return Serve(argv[1], false);
    fputs(kUsage, stderr);
    return 2;
}
