// LibKAD's worker: a thread of its own from KAD_Startup until KAD_Cleanup
// (or KAD_Delete) has ended it, seen through the lines it writes to the log
// it was given and through the kernel's list of the process's threads.
#include "LibraryTestSupport.h"

#include "common/LibKAD.h"
#include "common/LibUTK.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using namespace velm::test;

const char kWorkerStart[] = "KAD::Worker() Start";
const char kWorkerEnd[] = "KAD::Worker() End";

long CallingThread()
{
    return static_cast<long>(syscall(SYS_gettid));
}

bool ThreadAlive(long threadId)
{
    return std::filesystem::exists("/proc/self/task/" + std::to_string(threadId));
}

class KadWorker : public testing::Test {
protected:
    void SetUp() override
    {
        log_ = UTK_Log_Create(Ascii16(logPath_).c_str());
        ASSERT_NE(log_, nullptr);
        kad_ = KAD_Create();
        ASSERT_NE(kad_, nullptr);
    }
    void TearDown() override
    {
        if (kad_) {
            EXPECT_EQ(KAD_Delete(kad_), 0);
        }
        UTK_Log_Delete(log_);
    }

    std::vector<LogEntry> Lines(const std::string& message) const { return EntriesWith(ReadLog(logPath_), message); }

    // The thread id of the count-th worker start line, once it is there.
    long WaitForWorkerStart(size_t count) const
    {
        const bool started = WaitUntil([&] { return Lines(kWorkerStart).size() >= count; });
        EXPECT_TRUE(started) << "no worker start line " << count;
        return started ? Lines(kWorkerStart)[count - 1].threadId : 0;
    }

    TempFolder folder_;
    std::string logPath_ = folder_ / "VelmPlugin.log";
    UTK_LOG log_ = nullptr;
    void* kad_ = nullptr;
};

TEST_F(KadWorker, RunsOnAThreadOfItsOwnThatCleanupEnds)
{
    ASSERT_EQ(KAD_Startup(kad_, log_), 0);
    const long worker = WaitForWorkerStart(1);
    EXPECT_NE(worker, CallingThread());
    EXPECT_TRUE(ThreadAlive(worker));

    ASSERT_EQ(KAD_Cleanup(kad_), 0);
    // Read at once, without waiting: Cleanup returns only after the
    // worker's last line.
    const std::vector<LogEntry> ends = Lines(kWorkerEnd);
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0].threadId, worker);
    EXPECT_TRUE(WaitUntil([&] { return !ThreadAlive(worker); }));

    EXPECT_EQ(KAD_Cleanup(kad_), 0);
    EXPECT_EQ(Lines(kWorkerEnd).size(), 1u);
}

TEST_F(KadWorker, SecondStartupIsRefusedAndKeepsTheRunningWorker)
{
    ASSERT_EQ(KAD_Startup(kad_, log_), 0);
    const long worker = WaitForWorkerStart(1);

    EXPECT_EQ(KAD_Startup(kad_, log_), KAD_ERROR_CREATE_THREAD);
    EXPECT_EQ(Lines("KAD::Startup() error: already running").size(), 1u);
    EXPECT_TRUE(ThreadAlive(worker));

    ASSERT_EQ(KAD_Cleanup(kad_), 0);
    EXPECT_EQ(Lines(kWorkerStart).size(), 1u);
    const std::vector<LogEntry> ends = Lines(kWorkerEnd);
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0].threadId, worker);
}

TEST_F(KadWorker, StartsAfreshAfterEveryCleanup)
{
    for (size_t round = 1; round <= 3; ++round) {
        ASSERT_EQ(KAD_Startup(kad_, log_), 0) << "round " << round;
        WaitForWorkerStart(round);
        ASSERT_EQ(KAD_Cleanup(kad_), 0) << "round " << round;
        EXPECT_EQ(Lines(kWorkerEnd).size(), round);
    }
}

TEST_F(KadWorker, DeleteEndsARunningWorker)
{
    ASSERT_EQ(KAD_Startup(kad_, log_), 0);
    const long worker = WaitForWorkerStart(1);
    ASSERT_EQ(KAD_Delete(std::exchange(kad_, nullptr)), 0);
    const std::vector<LogEntry> ends = Lines(kWorkerEnd);
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0].threadId, worker);
}

// Clean-ups racing each other stop the worker once: one of them tells it to
// end and waits, the others find it stopping and return.
TEST_F(KadWorker, RacingCleanupsEndTheWorkerOnce)
{
    ASSERT_EQ(KAD_Startup(kad_, log_), 0);
    WaitForWorkerStart(1);
    std::vector<int32_t> results(8, -1);
    std::vector<std::thread> callers;
    for (int32_t& result : results)
        callers.emplace_back([this, &result] { result = KAD_Cleanup(kad_); });
    for (std::thread& caller : callers)
        caller.join();
    for (int32_t result : results) {
        EXPECT_EQ(result, 0);
    }
    EXPECT_EQ(Lines(kWorkerEnd).size(), 1u);
}

}  // namespace
