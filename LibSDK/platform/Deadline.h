// A point in time by which something must have happened, on the monotonic
// clock. The clock can be replaced, so that code waiting for a deadline can
// be driven step by step instead of by the passing of real time.
#ifndef VELM_LIBSDK_PLATFORM_DEADLINE_H
#define VELM_LIBSDK_PLATFORM_DEADLINE_H

#include <cstdint>
#include <functional>

namespace velm::platform {

// Milliseconds on a clock that never goes backwards.
using MillisecondClock = std::function<uint64_t()>;

// The clock of MonotonicMs().
MillisecondClock MonotonicClock();

class Deadline {
public:
    // timeoutMs from now on `clock`.
    explicit Deadline(uint64_t timeoutMs, MillisecondClock clock = MonotonicClock());

    // True once more than timeoutMs have passed since construction.
    bool Passed() const;
    // Milliseconds left, 0 once passed.
    uint64_t RemainingMs() const;
    // For poll(): the time left, but at most capMs (a negative cap: no cap),
    // and never more than INT_MAX.
    int PollTimeout(int capMs) const;
    uint64_t ElapsedMs() const;

private:
    MillisecondClock clock_;
    uint64_t start_;
    uint64_t timeout_;
};

}  // namespace velm::platform

#endif  // VELM_LIBSDK_PLATFORM_DEADLINE_H
