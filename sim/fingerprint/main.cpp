// velm-sim-fingerprint: the fingerprint sensor, simulated.
//
//   velm-sim-fingerprint [--socket PATH] [--size WIDTHxHEIGHT] [--serial TEXT]
//       serves the sensor on PATH (default: $VELM_FINGERPRINT_SOCKET, else
//       velm-fingerprint.sock in the private runtime folder) and its control
//       commands on PATH.control, prints "ready <socket> <control>" and
//       serves until SIGINT or SIGTERM.
//   velm-sim-fingerprint --control SOCKET COMMAND...
//       sends one control command and prints the reply.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pthread.h>
#include <string>

#include "ControlChannel.h"
#include "SensorSocket.h"
#include "SimulatedSensor.h"
#include "platform/RuntimeDir.h"

namespace {
constexpr const char* kUsage =
    "usage: velm-sim-fingerprint [--socket PATH] [--size WIDTHxHEIGHT] [--serial TEXT]\n"
    "       velm-sim-fingerprint --control SOCKET COMMAND...\n";

std::string DefaultSocket()
{
    const char* path = std::getenv("VELM_FINGERPRINT_SOCKET");
    if (path != nullptr && path[0] != '\0')
        return path;
    const std::string folder = velm::platform::PrivateRuntimeDir();
    return folder.empty() ? std::string() : folder + "/velm-fingerprint.sock";
}

int Serve(const std::string& socketPath, const velm::sim::fp::SensorOptions& options)
{
    // Blocked before any thread starts, so that only sigwait sees them.
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stops, nullptr);

    velm::sim::fp::SimulatedSensor sensor(options);
    velm::sim::fp::SensorSocket line(sensor);
    velm::sim::ControlChannel control;
    const std::string controlPath = socketPath + ".control";
    std::string error;
    const auto execute = [&](const std::string& command) {
        std::string reply = sensor.Execute(command);
        if (command.rfind("unplug", 0) == 0)
            line.HangUp();
        return reply;
    };
    if (!line.Start(socketPath, &error) || !control.Start(controlPath, execute, &error)) {
        fprintf(stderr, "velm-sim-fingerprint: %s\n", error.c_str());
        return 1;
    }
    printf("ready %s %s\n", socketPath.c_str(), controlPath.c_str());
    fflush(stdout);
    int signal = 0;
    sigwait(&stops, &signal);
    control.Stop();
    line.Stop();
    return 0;
}
}  // namespace

int main(int argc, char** argv)
{
    if (argc >= 4 && std::strcmp(argv[1], "--control") == 0)
        return velm::sim::RunControlClient("velm-sim-fingerprint", argc, argv);
    std::string socketPath = DefaultSocket();
    velm::sim::fp::SensorOptions options;
    for (int i = 1; i < argc; i += 2) {
        if (i + 1 >= argc) {
            fputs(kUsage, stderr);
            return 2;
        }
        const std::string option = argv[i], value = argv[i + 1];
        if (option == "--socket") {
            socketPath = value;
        } else if (option == "--size") {
            if (std::sscanf(value.c_str(), "%dx%d", &options.width, &options.height) != 2 || options.width < 32 ||
                options.height < 32 || options.width * options.height > 160000) {
                fputs(kUsage, stderr);
                return 2;
            }
        } else if (option == "--serial" && !value.empty() && value.find(' ') == std::string::npos) {
            options.serial = value;
        } else {
            fputs(kUsage, stderr);
            return 2;
        }
    }
    if (socketPath.empty()) {
        fputs("velm-sim-fingerprint: no private runtime folder for the socket\n", stderr);
        return 1;
    }
    return Serve(socketPath, options);
}
