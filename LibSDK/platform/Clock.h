// Monotonic time for time-outs and durations; never jumps with the wall clock.
#ifndef VELM_LIBSDK_PLATFORM_CLOCK_H
#define VELM_LIBSDK_PLATFORM_CLOCK_H

#include <cstdint>

namespace velm::platform {

uint64_t MonotonicMs();
uint64_t MonotonicUs();

}  // namespace velm::platform

#endif  // VELM_LIBSDK_PLATFORM_CLOCK_H
