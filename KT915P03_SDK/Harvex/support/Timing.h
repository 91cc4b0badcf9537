// The clock the answer deadlines run on and the pauses the reader needs
// (a card settling after power), both replaceable so that the steps can be
// driven without waiting in real time.
#ifndef VELM_KT915P03_SDK_HARVEX_SUPPORT_TIMING_H
#define VELM_KT915P03_SDK_HARVEX_SUPPORT_TIMING_H

#include "platform/Deadline.h"

#include <cstdint>
#include <functional>

namespace velm::harvex {

struct Timing {
    platform::MillisecondClock now = platform::MonotonicClock();
    std::function<void(uint32_t milliseconds)> pause = RealPause;

    static void RealPause(uint32_t milliseconds);
};

}  // namespace velm::harvex

#endif  // VELM_KT915P03_SDK_HARVEX_SUPPORT_TIMING_H
