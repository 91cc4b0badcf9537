/*
 * Checks Event's wait results for the four mixes of reset mode and initial state. Real threads
 * then show that an auto-reset event releases one waiter per Set, while a manual-reset one
 * releases all until Reset. The helper polls an atomic counter under a ten-second cap, so a broken
 * event fails rather than hangs.
 */
#include "platform/Event.h"
#include "platform/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace velm::platform {

namespace {
// Generous, only so that a broken event fails instead of hanging.
constexpr auto kNoHang = std::chrono::seconds(10);

// Polls every millisecond until `count` reaches `expected` or kNoHang runs out. It returns true
// only on an exact match, so a count that overshoots also fails.
bool WaitUntilCount(const std::atomic<int>& count, int expected)
{
    auto deadline = std::chrono::steady_clock::now() + kNoHang;
    while (count.load() < expected && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return count.load() == expected;
}

// One row of the state table: the constructor arguments and the results expected from two
// back-to-back waits.
struct StateCase {
    bool manualReset;
    bool initiallySet;
    uint32_t firstWait;
    uint32_t secondWait;
};
}  // namespace

TEST(Event, WaitResultsFollowResetModeAndInitialState)
{
    const StateCase cases[] = {
        {false, true, kWaitObject0, kWaitTimeout},  // auto-reset: taken by the first wait
        {true, true, kWaitObject0, kWaitObject0},   // manual: stays set
        {false, false, kWaitTimeout, kWaitTimeout},
        {true, false, kWaitTimeout, kWaitTimeout},
    };
    for (const StateCase& c : cases) {
        // Each row runs with a zero timeout and a short one, so an immediate check and a blocking
        // wait must agree.
        for (uint32_t timeoutMs : {0u, 10u}) {
            Event event(c.manualReset, c.initiallySet);
            SCOPED_TRACE(testing::Message()
                         << "manual " << c.manualReset << " set " << c.initiallySet << " timeout " << timeoutMs);
            EXPECT_EQ(event.Wait(timeoutMs), c.firstWait);
            EXPECT_EQ(event.Wait(timeoutMs), c.secondWait);
        }
    }
}

TEST(Event, TimeoutKeepsTheWindowsNumber)
{
    Event event(false, false);
    EXPECT_EQ(event.Wait(1), 258u);
}

TEST(Event, AutoResetReleasesOneWaiterPerSet)
{
    Event event(false, false);
    std::atomic<int> released{0};
    std::vector<Thread> waiters(2);
    for (Thread& waiter : waiters)
        ASSERT_EQ(waiter.Start([&] {
            if (event.Wait(kInfinite) == kWaitObject0)
                released++;
        }),
                  0);

    event.Set();
    ASSERT_TRUE(WaitUntilCount(released, 1));
    // Give a wrongly released second waiter the chance to show up.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(released.load(), 1);

    event.Set();
    EXPECT_TRUE(WaitUntilCount(released, 2));
    for (Thread& waiter : waiters)
        waiter.Join();
    // Both Sets were consumed by waiters, so the auto-reset event is clear again.
    EXPECT_EQ(event.Wait(0), kWaitTimeout);
}

TEST(Event, ManualResetReleasesEveryWaiterUntilReset)
{
    Event event(true, false);
    std::atomic<int> released{0};
    std::vector<Thread> waiters(3);
    for (Thread& waiter : waiters)
        ASSERT_EQ(waiter.Start([&] {
            if (event.Wait(kInfinite) == kWaitObject0)
                released++;
        }),
                  0);

    event.Set();
    EXPECT_TRUE(WaitUntilCount(released, 3));
    for (Thread& waiter : waiters)
        waiter.Join();
    // Unlike auto-reset, the manual event stays set after releasing all three waiters, until Reset
    // clears it.
    EXPECT_EQ(event.Wait(0), kWaitObject0);
    event.Reset();
    EXPECT_EQ(event.Wait(0), kWaitTimeout);
}

}  // namespace velm::platform
