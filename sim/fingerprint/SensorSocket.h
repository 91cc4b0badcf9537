// The sensor's line to the host: a SOCK_SEQPACKET socket on which each
// request is one datagram and each answer one datagram (README.md). An
// unplugged sensor hangs up every line and every new one.
#ifndef VELM_SIM_FINGERPRINT_SENSORSOCKET_H
#define VELM_SIM_FINGERPRINT_SENSORSOCKET_H

#include <atomic>
#include <list>
#include <mutex>
#include <string>
#include <thread>

#include "SimulatedSensor.h"

namespace velm::sim::fp {

// The answer to one request datagram; empty when the request is to be
// answered by hanging up.
std::string AnswerRequest(SimulatedSensor& sensor, const std::string& request);

class SensorSocket {
public:
    explicit SensorSocket(SimulatedSensor& sensor) : sensor_(sensor) {}
    ~SensorSocket();

    bool Start(const std::string& path, std::string* error);
    void Stop();
    // Hangs up every line now (the sensor was pulled out).
    void HangUp();

private:
    struct Line {
        int fd;
        std::thread thread;
        std::atomic<bool> done{false};
    };
    void Accept();
    void Serve(Line* line);
    void Reap(bool all);

    SimulatedSensor& sensor_;
    std::string path_;
    int listener_ = -1;
    std::atomic<bool> stopping_{false};
    std::thread acceptor_;
    std::mutex mutex_;
    std::list<Line> lines_;
};

}  // namespace velm::sim::fp

#endif  // VELM_SIM_FINGERPRINT_SENSORSOCKET_H
