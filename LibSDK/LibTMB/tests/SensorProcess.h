// velm-sim-fingerprint as a child of the test, and the callback of LibTMB
// as the test sees it.
#ifndef VELM_LIBSDK_LIBTMB_TESTS_SENSORPROCESS_H
#define VELM_LIBSDK_LIBTMB_TESTS_SENSORPROCESS_H

#include <sys/types.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/tests/TempFolder.h"

namespace velm::tmb::test {

// The simulated sensor on a socket of its own folder; the stand-ins find it
// through VELM_FINGERPRINT_SOCKET, which Start sets for this process.
class SensorProcess {
public:
    ~SensorProcess();
    void Start();
    void Stop();
    // One control command; fails the test unless the sensor answers "ok".
    void Command(const std::string& command);
    std::string Ask(const std::string& command);
    const std::string& Folder() const { return folder_->Path(); }

private:
    pid_t pid_ = -1;
    std::optional<platform::test::TempFolder> folder_;
    std::string control_;
};

struct Call {
    int32_t error;
    int32_t kind;
    int32_t count;
    bool hasText;
    std::string text;  // the system string's units, narrowed (ASCII)
};

// Records every callback; waits without a deadline of its own.
class Recorder {
public:
    static void Callback(int32_t error, int32_t kind, int32_t count, char16_t* data, void* user);
    // Every call up to and including the first final one (kind 1 or 2).
    std::vector<Call> WaitFinal();
    std::vector<Call> Calls();
    void Clear();

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Call> calls_;
};

// Threads of this process now.
int ThreadCount();

}  // namespace velm::tmb::test

#endif  // VELM_LIBSDK_LIBTMB_TESTS_SENSORPROCESS_H
