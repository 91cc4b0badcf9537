/*
 * Drives Deadline from a lambda clock reading the local `now`, so time moves only when the test
 * adds to it. Each step checks elapsed, remaining, passed and poll timeout.
 */
#include "platform/Deadline.h"

#include <gtest/gtest.h>

#include <climits>

namespace velm::platform {

TEST(Deadline, PassesOnlyAfterItsTimeOnTheGivenClock)
{
    uint64_t now = 5000;
    Deadline deadline(1000, [&] { return now; });
    EXPECT_FALSE(deadline.Passed());
    EXPECT_EQ(deadline.RemainingMs(), 1000u);
    now += 400;
    EXPECT_EQ(deadline.ElapsedMs(), 400u);
    EXPECT_EQ(deadline.RemainingMs(), 600u);
    // PollTimeout takes the smaller of its cap and the remaining time: 250 against 600 gives 250,
    // while -1 gives the whole 600.
    EXPECT_EQ(deadline.PollTimeout(250), 250);
    EXPECT_EQ(deadline.PollTimeout(-1), 600);
    now += 600;
    EXPECT_FALSE(deadline.Passed()) << "exactly the time given is still in time";
    EXPECT_EQ(deadline.RemainingMs(), 0u);
    now += 1;
    EXPECT_TRUE(deadline.Passed());
    EXPECT_EQ(deadline.PollTimeout(250), 0);
}

TEST(Deadline, AClockGoingBackCountsAsNoTimePassed)
{
    uint64_t now = 5000;
    Deadline deadline(10, [&] { return now; });
    now = 10;
    EXPECT_EQ(deadline.ElapsedMs(), 0u);
    EXPECT_FALSE(deadline.Passed());
}

TEST(Deadline, PollTimeoutFitsAnInt)
{
    // Half the uint64 range in milliseconds is far above INT_MAX, so the poll timeout must clamp
    // there.
    Deadline forever(UINT64_MAX / 2);
    EXPECT_EQ(forever.PollTimeout(-1), INT_MAX);
    EXPECT_FALSE(forever.Passed());
}

}  // namespace velm::platform
