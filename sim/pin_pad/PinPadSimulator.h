// The PIN pad, seen from its side of the line: a pseudo-terminal published
// under a name in a folder, the host's frames answered as the pad's
// firmware answers them, and a customer at the keys driven through
// Execute (README.md lists the commands). The digits typed stay here: the
// line only ever carries a '*' for each.
#ifndef VELM_SIM_PIN_PAD_PINPADSIMULATOR_H
#define VELM_SIM_PIN_PAD_PINPADSIMULATOR_H

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "PadLine.h"

namespace velm::sim {

class PinPadSimulator {
public:
    // How long "await" waits for a frame from the host.
    static constexpr int kAwaitMs = 8000;

    PinPadSimulator() = default;
    ~PinPadSimulator();
    PinPadSimulator(const PinPadSimulator&) = delete;
    PinPadSimulator& operator=(const PinPadSimulator&) = delete;

    // Creates the pseudo-terminal and links folder/name to it. False with
    // the reason when a step fails.
    bool Start(const std::string& folder, const std::string& name, std::string* error);
    // Stops serving, removes the link and closes the line.
    void Stop();
    std::string LinkPath() const { return linkPath_; }

    // One control line; "ok", "error: ..." or the answer asked for.
    std::string Execute(const std::string& line);

private:
    struct Entry {
        bool active = false;
        int maxDigits = 0;
        int timeoutSeconds = 0;
        bool functionKeys = false;
        bool echo = true;
        std::string digits;  // the PIN as typed: never sent
    };
    enum class Fault { kNone, kSilence, kRefuse, kBadCheck, kHang };

    void Serve();
    void OnFrame(const HostFrame& frame);
    bool StartEntry(const std::string& body);
    void SendBody(const std::string& body);
    void EndEntry(const std::string& body);
    void Unplug();
    std::string Press(const std::string& command, const std::string& argument);
    std::string Type(const std::string& digits);
    std::string Await(const std::string& body);
    std::string State() const;
    void RestartTimer();

    mutable std::mutex mutex_;
    std::condition_variable received_;
    Entry entry_;
    Fault fault_ = Fault::kNone;
    std::vector<std::string> history_;  // bodies from the host, "?" before a broken one
    int64_t deadlineMs_ = 0;
    bool unplugged_ = false;

    int master_ = -1;
    int slave_ = -1;
    int wake_[2] = {-1, -1};
    std::string linkPath_;
    std::thread thread_;
};

}  // namespace velm::sim

#endif  // VELM_SIM_PIN_PAD_PINPADSIMULATOR_H
