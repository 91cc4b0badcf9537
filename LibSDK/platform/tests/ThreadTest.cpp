/*
 * Tests the Thread wrapper. Start runs a body in a new thread and returns 0 or an errno value,
 * Join waits for that body, and the destructor waits for a body still running. A body may delete
 * its own Thread. Thread::JoinDropped then waits for such bodies to end, and the tests check that
 * it never waits for its own calling thread and that a child process exiting after a fork is not
 * held up.
 */
#include "platform/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace velm::platform {

TEST(Thread, RunsTheBodyAndKnowsItselfFromTheFirstLine)
{
    Thread thread;
    bool currentInside = false;
    // Starts at true, so the check proves the body set it to false.
    bool otherInside = true;
    Thread other;
    ASSERT_EQ(thread.Start([&] {
        currentInside = thread.IsCurrent();
        // other was never started, so IsCurrent is false for it even inside a running thread.
        otherInside = other.IsCurrent();
    }),
              0);
    EXPECT_TRUE(thread.Joinable());
    // Seen from the test's thread, the started Thread is not the current one.
    EXPECT_FALSE(thread.IsCurrent());
    thread.Join();
    EXPECT_FALSE(thread.Joinable());
    EXPECT_TRUE(currentInside);
    EXPECT_FALSE(otherInside);
}

TEST(Thread, DestructorWaitsForTheBody)
{
    std::atomic<bool> finished{false};
    {
        Thread thread;
        ASSERT_EQ(thread.Start([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            // The 30 ms sleep makes the scope likely to end first, so finished is true afterwards
            // only because the destructor waited.
            finished = true;
        }),
                  0);
    }
    EXPECT_TRUE(finished.load());
}

TEST(Thread, RefusesASecondStartUntilJoined)
{
    Thread thread;
    std::atomic<bool> release{false};
    ASSERT_EQ(thread.Start([&] {
        while (!release.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }),
              0);
    // While the first body still runs, a second Start returns EBUSY.
    EXPECT_EQ(thread.Start([] {}), EBUSY);
    release = true;
    thread.Join();

    std::atomic<int> runs{0};
    // Once joined, the same object can start again, and runs shows the new body ran exactly once.
    ASSERT_EQ(thread.Start([&] { runs++; }), 0);
    thread.Join();
    EXPECT_EQ(runs.load(), 1);
}

TEST(Thread, EmptyBodyIsAnError)
{
    Thread thread;
    // An empty std::function returns EINVAL and leaves nothing to join.
    EXPECT_EQ(thread.Start(std::function<void()>()), EINVAL);
    EXPECT_FALSE(thread.Joinable());
    thread.Join();  // nothing to join: must return
}

TEST(Thread, MovedThreadIsJoinedByItsNewOwner)
{
    std::atomic<bool> finished{false};
    Thread first;
    ASSERT_EQ(first.Start([&] { finished = true; }), 0);
    Thread second(std::move(first));
    // The moved-from Thread no longer holds the running thread; only second can join it.
    EXPECT_FALSE(first.Joinable());
    EXPECT_TRUE(second.Joinable());
    second.Join();
    EXPECT_TRUE(finished.load());
}

TEST(Thread, BodyMayDropItsOwnHandleAndIsJoinedOnceItEnds)
{
    // Rounds: a drop after the dropped threads were all joined is kept
    // track of as the first was.
    for (int round = 0; round < 3; ++round) {
        // Made on the heap so the body can delete its own handle.
        auto* thread = new Thread;
        std::atomic<bool> dropped{false};
        std::atomic<bool> release{false};
        std::atomic<bool> finished{false};
        ASSERT_EQ(thread->Start([&] {
            delete thread;          // would deadlock if it joined itself
            Thread::JoinDropped();  // must not wait for itself either
            dropped = true;
            while (!release.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            // The pause after release makes an early return from JoinDropped below leave finished
            // false.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            finished = true;
        }),
                  0);
        while (!dropped.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_FALSE(finished.load());
        release = true;
        // Returns only once the body has ended, as exit does: nothing it
        // still does can meet a torn-down library.
        Thread::JoinDropped();
        EXPECT_TRUE(finished.load()) << round;
    }
}

TEST(Thread, AChildForkedAfterADropEndsWithoutTheParentsThreads)
{
    auto* thread = new Thread;
    std::atomic<bool> dropped{false};
    std::atomic<bool> release{false};
    ASSERT_EQ(thread->Start([&] {
        delete thread;
        dropped = true;
        while (!release.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }),
              0);
    while (!dropped.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Forked while a dropped body still waits on release; the child has only the forking thread,
    // so its exit must not wait for the dropped one.
    const pid_t child = fork();
    if (child == 0)
        std::exit(0);  // the exit's join of dropped threads runs in the child
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The parent's dropped body is released and joined only once the child has been reaped, so it
    // does not outlive the test.
    release = true;
    Thread::JoinDropped();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace velm::platform
