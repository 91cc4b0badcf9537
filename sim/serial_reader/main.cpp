// velm-sim-reader: the serial multi-card reader on a pseudo-terminal.
//
//   velm-sim-reader CARD-FILE PORT FOLDER
//       links FOLDER/COM<PORT> to the reader, listens for control commands
//       on FOLDER/COM<PORT>.control, prints "ready <link> <socket>" and
//       serves until SIGINT or SIGTERM.
//   velm-sim-reader --control SOCKET COMMAND...
//       sends one control command and prints the reply.
#include "CardDeck.h"
#include "ControlChannel.h"
#include "ReaderSimulator.h"

#include <csignal>
#include <cstdio>
#include <string>

namespace {
constexpr const char* kUsage =
    "usage: velm-sim-reader CARD-FILE PORT FOLDER\n"
    "       velm-sim-reader --control SOCKET COMMAND...\n";

int Serve(const std::string& cardFile, int port, const std::string& folder)
{
    // Blocked before any thread starts, so that only sigwait sees them.
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stops, nullptr);

    velm::sim::CardDeck deck;
    std::string error;
    if (!velm::sim::LoadCardDeck(cardFile, &deck, &error)) {
        fprintf(stderr, "velm-sim-reader: %s\n", error.c_str());
        return 1;
    }
    velm::sim::ReaderSimulator reader(std::move(deck));
    velm::sim::ControlChannel control;
    std::string socketPath = folder + "/COM" + std::to_string(port) + ".control";
    if (!reader.Start(folder, port, &error) ||
        !control.Start(
            socketPath, [&reader](const std::string& line) { return reader.Execute(line); }, &error)) {
        fprintf(stderr, "velm-sim-reader: %s\n", error.c_str());
        return 1;
    }
    printf("ready %s %s\n", reader.PortPath().c_str(), socketPath.c_str());
    fflush(stdout);
    int signal = 0;
    sigwait(&stops, &signal);
    control.Stop();
    reader.Stop();
    return 0;
}
}  // namespace

int main(int argc, char** argv)
{
    if (argc >= 4 && std::string(argv[1]) == "--control")
        return velm::sim::RunControlClient("velm-sim-reader", argc, argv);
    if (argc != 4) {
        fputs(kUsage, stderr);
        return 2;
    }
    int port = atoi(argv[2]);
    if (port <= 0) {
        fputs(kUsage, stderr);
        return 2;
    }
    return Serve(argv[1], port, argv[3]);
}
