/*
 * Reads std::chrono::steady_clock and truncates its count since the clock's own epoch to whole
 * units, so only differences between readings mean anything.
 */
#include "platform/Clock.h"

#include <chrono>

namespace velm::platform {

namespace {
template <class Unit>
uint64_t SinceSteadyEpoch()
{
    auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint64_t>(std::chrono::duration_cast<Unit>(now).count());
}
}  // namespace

uint64_t MonotonicMs()
{
    return SinceSteadyEpoch<std::chrono::milliseconds>();
}

uint64_t MonotonicUs()
{
    return SinceSteadyEpoch<std::chrono::microseconds>();
}

}  // namespace velm::platform
