// Wait results and time-outs shared by the waitable objects of this layer.
// The values are the Windows ones so log lines read the same on both sides.
#ifndef VELM_LIBSDK_PLATFORM_WAIT_H
#define VELM_LIBSDK_PLATFORM_WAIT_H

#include <cstdint>

namespace velm::platform {

constexpr uint32_t kInfinite = 0xFFFFFFFF;
constexpr uint32_t kWaitObject0 = 0;
constexpr uint32_t kWaitTimeout = 258;

}  // namespace velm::platform

#endif  // VELM_LIBSDK_PLATFORM_WAIT_H
