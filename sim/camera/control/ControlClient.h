// The client side of the simulated camera's control socket, for tests, the
// velm-sim-camera program and any other code that drives the simulation.
#ifndef VELM_SIM_CAMERA_CONTROL_CONTROLCLIENT_H
#define VELM_SIM_CAMERA_CONTROL_CONTROLCLIENT_H

#include <string>

namespace velm::sim::camera::control {

// The socket file name in the private runtime folder.
constexpr const char* kSocketName = "velm-camera.sock";

// Where the simulated camera listens when no "virtual.control" option was
// given: velm-camera.sock in the private runtime folder (empty when that
// folder cannot be made).
std::string DefaultSocketPath();

class ControlClient {
public:
    explicit ControlClient(std::string socketPath) : socketPath_(std::move(socketPath)) {}

    // Sends one command line and returns the answer ("ok ..." or
    // "error: ..."). Throws std::runtime_error when the socket cannot be
    // reached or does not answer within timeoutMs.
    std::string Send(const std::string& line, int timeoutMs = 5000) const;

    const std::string& SocketPath() const { return socketPath_; }

private:
    std::string socketPath_;
};

}  // namespace velm::sim::camera::control

#endif  // VELM_SIM_CAMERA_CONTROL_CONTROLCLIENT_H
