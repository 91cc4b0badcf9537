/*
 * Measures elapsed time against a fixed timeout using a clock read once at construction. Passed,
 * RemainingMs and PollTimeout all derive from ElapsedMs.
 */
#include "platform/Deadline.h"

#include "platform/Clock.h"

#include <climits>
#include <utility>

namespace velm::platform {

MillisecondClock MonotonicClock()
{
    return [] { return MonotonicMs(); };
}

Deadline::Deadline(uint64_t timeoutMs, MillisecondClock clock)
    : clock_(std::move(clock)), start_(clock_()), timeout_(timeoutMs)
{
}

uint64_t Deadline::ElapsedMs() const
{
    uint64_t now = clock_();
    // A reading below the start counts as zero elapsed rather than wrapping around.
    return now > start_ ? now - start_ : 0;
}

bool Deadline::Passed() const
{
    // Strictly greater: with timeout 100 and elapsed exactly 100, Passed is false while
    // RemainingMs already returns 0.
    return ElapsedMs() > timeout_;
}

uint64_t Deadline::RemainingMs() const
{
    uint64_t elapsed = ElapsedMs();
    return elapsed >= timeout_ ? 0 : timeout_ - elapsed;
}

int Deadline::PollTimeout(int capMs) const
{
    uint64_t remaining = RemainingMs();
    if (capMs >= 0 && remaining > static_cast<uint64_t>(capMs))
        remaining = static_cast<uint64_t>(capMs);
    return remaining > static_cast<uint64_t>(INT_MAX) ? INT_MAX : static_cast<int>(remaining);
}

}  // namespace velm::platform
