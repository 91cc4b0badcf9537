#include "platform/Clock.h"

#include <gtest/gtest.h>

namespace velm::platform {

// Both readings come from one clock in their own units: a reading in
// microseconds taken between two in milliseconds falls between them.
TEST(Clock, MicrosecondsAndMillisecondsReadTheSameClock)
{
    for (int i = 0; i < 100; ++i) {
        uint64_t before = MonotonicMs();
        uint64_t middle = MonotonicUs();
        uint64_t after = MonotonicMs();
        ASSERT_LE(before, middle / 1000);
        ASSERT_LE(middle / 1000, after);
    }
}

}  // namespace velm::platform
