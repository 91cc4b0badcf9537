// The simulated camera's control socket: a SOCK_SEQPACKET socket, private
// to this user (mode 0600 in the private runtime folder, and every peer's
// uid checked with SO_PEERCRED), one datagram a command line, one datagram
// a answer. It runs on its own thread and hands each line to a handler.
#ifndef VELM_SIM_CAMERA_CONTROL_CONTROLSERVER_H
#define VELM_SIM_CAMERA_CONTROL_CONTROLSERVER_H

#include "control/FileDescriptor.h"
#include "platform/Thread.h"

#include <atomic>
#include <functional>
#include <string>
#include <vector>

namespace velm::sim::camera {

class ControlServer {
public:
    using Handler = std::function<std::string(const std::string& line)>;

    // Writes one log line (UTF-8) to the log of the moment: the camera
    // library's instances that share the device come and go.
    using LogLine = std::function<void(const std::string& line)>;

    explicit ControlServer(LogLine log) : log_(std::move(log)) {}
    ~ControlServer() { Stop(); }
    ControlServer(const ControlServer&) = delete;
    ControlServer& operator=(const ControlServer&) = delete;

    // False (and a log line) when the socket cannot be served: the path is
    // unusable, or a live server of another process answers on it.
    bool Start(const std::string& path, Handler handler);
    void Stop();

private:
    bool Bind(const std::string& path);
    void Serve();
    void Accept();
    // False when the client hung up.
    bool Answer(int client, bool hungUp);
    void Report(const char* format, ...) const __attribute__((format(printf, 2, 3)));

    const LogLine log_;
    std::string path_;
    Handler handler_;
    FileDescriptor listener_;
    FileDescriptor wake_;
    std::vector<FileDescriptor> clients_;
    std::atomic<bool> running_{false};
    platform::Thread thread_;
};

// A log line from a printf format, whatever its length.
std::string LogLineOf(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace velm::sim::camera

#endif  // VELM_SIM_CAMERA_CONTROL_CONTROLSERVER_H
