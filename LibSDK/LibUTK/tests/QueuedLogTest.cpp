// Queued logs: the same entries as direct ones, in the order they were
// printed, none lost at a clean stop, at the end of the process or at a
// crash, and a print never waits for a file that does not take its bytes.
#include "LogFile.h"
#include "UtkTestSupport.h"
#include "common/LibUTK.h"
#include "platform/CrashReport.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <future>
#include <mutex>
#include <regex>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using velm::utk::LogFile;
using velm::utk::test::Ascii16;
using velm::utk::test::ReadWholeFile;
using velm::utk::test::TempFolder;

const std::regex kEntry(R"(^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3} \[(\d+)\] (.*)$)");

struct Entry {
    std::string thread;
    std::string message;
};

// Every line of the file as an entry; fails on a line that is not one.
std::vector<Entry> Entries(const std::string& path)
{
    std::vector<Entry> entries;
    std::istringstream in(ReadWholeFile(path));
    for (std::string line; std::getline(in, line);) {
        std::smatch match;
        EXPECT_TRUE(std::regex_match(line, match, kEntry)) << line;
        if (!match.empty())
            entries.push_back({match[1], match[2]});
    }
    return entries;
}

std::vector<std::string> Messages(const std::string& path)
{
    std::vector<std::string> messages;
    for (const Entry& entry : Entries(path))
        messages.push_back(entry.message);
    return messages;
}

std::vector<std::string> Numbered(const std::string& prefix, int count)
{
    std::vector<std::string> lines;
    for (int i = 0; i < count; ++i)
        lines.push_back(prefix + std::to_string(i));
    return lines;
}

TEST(QueuedLog, EntriesKeepTheOrderThreadsPrintedThemIn)
{
    // Two threads take turns, each printing only after the other printed:
    // the file must show the turns in that order, each stamped with the
    // thread that printed it, not with the thread that wrote it.
    constexpr int kTurns = 2000;
    TempFolder dir;
    const std::string path = dir / "turns.log";
    UTK_LOG log = UTK_Log_CreateQueued(Ascii16(path).c_str(), 0);
    ASSERT_NE(log, nullptr);

    std::mutex mutex;
    std::condition_variable changed;
    int turn = 0;
    pid_t tids[2] = {0, 0};
    auto player = [&](int me) {
        tids[me] = gettid();
        for (;;) {
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait(lock, [&] { return turn >= kTurns || turn % 2 == me; });
            if (turn >= kTurns)
                return;
            UTK_Log_Print(log, u"turn %d", turn);
            ++turn;
            changed.notify_all();
        }
    };
    std::thread first(player, 0);
    std::thread second(player, 1);
    first.join();
    second.join();
    UTK_Log_Delete(log);

    const std::vector<Entry> entries = Entries(path);
    ASSERT_EQ(entries.size(), size_t(kTurns));
    for (int i = 0; i < kTurns; ++i) {
        EXPECT_EQ(entries[i].message, "turn " + std::to_string(i));
        EXPECT_EQ(entries[i].thread, std::to_string(tids[i % 2]));
    }
}

TEST(QueuedLog, ManyThreadsLoseNothingAndKeepEachThreadsOrder)
{
    constexpr int kThreads = 6;
    constexpr int kEntries = 3000;
    TempFolder dir;
    const std::string path = dir / "threads.log";
    UTK_LOG log = UTK_Log_CreateQueued(Ascii16(path).c_str(), 0);
    ASSERT_NE(log, nullptr);
    const std::u16string payload(200, u'q');
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int e = 0; e < kEntries; ++e)
                UTK_Log_Print(log, u"%d %d %s\n", t, e, payload.c_str());
        });
    for (std::thread& thread : threads)
        thread.join();
    UTK_Log_Delete(log);

    std::vector<int> next(kThreads, 0);
    const std::regex body(R"(^(\d+) (\d+) q{200}$)");
    for (const std::string& message : Messages(path)) {
        std::smatch match;
        ASSERT_TRUE(std::regex_match(message, match, body)) << message;
        const int t = std::stoi(match[1]);
        ASSERT_LT(t, kThreads);
        EXPECT_EQ(std::stoi(match[2]), next[t]) << "thread " << t;
        next[t] = std::stoi(match[2]) + 1;
    }
    EXPECT_EQ(next, std::vector<int>(kThreads, kEntries));
}

// Written entries' blocks go back to the printing threads and carry their
// next entries: lengths on both sides of the usual block's size, threads
// that come and go between the rounds (each round's threads take the blocks
// the writer handed back from the one before), every entry whole and in its
// thread's order.
TEST(QueuedLog, ReusedBlocksCarryEveryEntryWhole)
{
    constexpr int kRounds = 4;
    constexpr int kThreads = 3;
    constexpr int kEntries = 400;
    TempFolder dir;
    const std::string path = dir / "reused.log";
    LogFile log(path, false, LogFile::Mode::kQueued);
    ASSERT_TRUE(log.Queued());
    const auto message = [](int round, int t, int e) {
        const size_t length = 150 + static_cast<size_t>(e % 120);  // the block holds about 200
        std::string text = std::to_string(round) + " " + std::to_string(t) + " " + std::to_string(e) + " ";
        text.append(length - text.size(), static_cast<char>('a' + (round * 7 + t * 3 + e) % 26));
        return text;
    };
    std::vector<std::string> expected[kThreads];
    for (int round = 0; round < kRounds; ++round) {
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                for (int e = 0; e < kEntries; ++e)
                    log.Print(u"%hs", message(round, t, e).c_str());
            });
            for (int e = 0; e < kEntries; ++e)
                expected[t].push_back(message(round, t, e));
        }
        for (std::thread& thread : threads)
            thread.join();
        log.Flush();
    }

    std::vector<std::string> seen[kThreads];
    for (const std::string& text : Messages(path)) {
        const int t = std::stoi(text.substr(text.find(' ') + 1));
        ASSERT_TRUE(t >= 0 && t < kThreads) << text;
        seen[t].push_back(text);
    }
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(seen[t], expected[t]) << "thread " << t;
}

TEST(QueuedLog, RenewAndAppendAsTheDirectLogDoes)
{
    TempFolder dir;
    const std::string path = dir / "renew.log";
    const std::u16string wide = Ascii16(path);
    for (const int32_t renew : {0, 0, 1, 0}) {
        UTK_LOG log = UTK_Log_CreateQueued(wide.c_str(), renew);
        ASSERT_NE(log, nullptr);
        UTK_Log_Print(log, u"renew %d", renew);
        UTK_Log_Delete(log);
    }
    EXPECT_EQ(Messages(path), (std::vector<std::string>{"renew 1", "renew 0"}));
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(UTK_Log_CreateQueued(nullptr, 0), nullptr);
    EXPECT_EQ(UTK_Log_CreateQueued(Ascii16(dir / "missing/x.log").c_str(), 0), nullptr);
}

TEST(QueuedLog, FlushPutsEverythingPrintedInTheFile)
{
    TempFolder dir;
    const std::string path = dir / "flush.log";
    LogFile log(path, false, LogFile::Mode::kQueued);
    ASSERT_TRUE(log.Queued());
    for (int round = 1; round <= 3; ++round) {
        for (int i = 0; i < 100; ++i)
            log.Print(u"line %d", i);
        log.Flush();
        EXPECT_EQ(Messages(path).size(), size_t(100 * round));
    }
}

// The log file is a pipe nobody reads yet, the way a stalled disk takes no
// bytes: prints must still return, and every entry must arrive once the
// reader comes.
TEST(QueuedLog, APrintNeverWaitsForAFileThatTakesNoBytes)
{
    TempFolder dir;
    const std::string path = dir / "stalled.log";
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    const int reader = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    // More than the pipe holds, far less than the queue's bound.
    constexpr int kEntries = 4000;
    const std::u16string payload(500, u'p');
    static_assert(kEntries * 540 < velm::utk::LogWriter::kMaxWaitingBytes, "stays within the bound");

    auto log = std::make_unique<LogFile>(path, false, LogFile::Mode::kQueued);
    ASSERT_TRUE(log->Queued());
    std::promise<void> printed;
    std::thread printer([&] {
        for (int i = 0; i < kEntries; ++i)
            log->Print(u"%d %s", i, payload.c_str());
        printed.set_value();
    });
    // Nobody reads: a log that wrote on the printing thread would stop at
    // the pipe's 64 KiB and never get here.
    const bool returned = printed.get_future().wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    EXPECT_TRUE(returned) << "a print waited for the file";

    std::string received;
    std::thread drain([&] {
        fcntl(reader, F_SETFL, 0);
        char buffer[65536];
        ssize_t got;
        while ((got = read(reader, buffer, sizeof buffer)) > 0)
            received.append(buffer, static_cast<size_t>(got));
    });
    printer.join();
    log.reset();  // writes out everything, then closes: the reader sees the end
    drain.join();
    close(reader);

    std::istringstream in(received);
    int expected = 0;
    for (std::string line; std::getline(in, line); ++expected) {
        std::smatch match;
        ASSERT_TRUE(std::regex_match(line, match, kEntry)) << line.substr(0, 80);
        EXPECT_EQ(match[2].str(), std::to_string(expected) + " " + std::string(500, 'p'));
    }
    EXPECT_EQ(expected, kEntries);
}

// How a child that printed into a queued log ends.
enum class Ending { kDeleteTheLog, kExitWithoutDelete, kSegmentationFault, kAbort, kUncaughtException };

constexpr int kChildLines = 3000;
constexpr int kChildDone = 0;

void ThrowTheReaderWentAway()
{
    throw std::runtime_error("the reader went away");
}

// A noexcept frame lets the exception escape the test framework's catch.
[[noreturn]] void ThrowUncaught() noexcept
{
    ThrowTheReaderWentAway();
    std::abort();
}

// The child: a crash handler as the service installs it, a queued log, the
// lines, then the ending. Never returns.
[[noreturn]] void RunChild(const std::string& logPath, const std::string& reportPath, Ending ending)
{
    rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    alarm(60);  // a child that hangs dies of SIGALRM, which no case expects
    if (!velm::platform::InstallCrashReport(reportPath) || !velm::platform::AddCrashHook(&UTK_Log_WriteOutQueued))
        _exit(90);
    UTK_LOG log = UTK_Log_CreateQueued(Ascii16(logPath).c_str(), 0);
    if (log == nullptr)
        _exit(91);
    // Lines from a second thread too: the handler writes out every thread's.
    std::thread other([&] {
        for (int i = 0; i < kChildLines / 2; ++i)
            UTK_Log_Print(log, u"other %d", i);
    });
    for (int i = 0; i < kChildLines / 2; ++i)
        UTK_Log_Print(log, u"main %d", i);
    other.join();
    UTK_Log_Print(log, u"last line");
    switch (ending) {
    case Ending::kDeleteTheLog:
        UTK_Log_Delete(log);
        _exit(kChildDone);
    case Ending::kExitWithoutDelete:
        std::exit(kChildDone);
    case Ending::kSegmentationFault: {
        volatile uintptr_t address = 0x10;
        *reinterpret_cast<volatile int*>(address) = 1;
        break;
    }
    case Ending::kAbort:
        std::abort();
    case Ending::kUncaughtException:
        ThrowUncaught();
    }
    _exit(92);
}

TEST(QueuedLog, EveryLineReachesTheFileHoweverTheProcessEnds)
{
    struct Case {
        const char* name;
        Ending ending;
        int signal;  // 0: the child exits with kChildDone
    };
    const Case cases[] = {
        {"log deleted", Ending::kDeleteTheLog, 0},
        {"exit() without deleting the log", Ending::kExitWithoutDelete, 0},
        {"segmentation fault", Ending::kSegmentationFault, SIGSEGV},
        {"abort", Ending::kAbort, SIGABRT},
        {"uncaught exception", Ending::kUncaughtException, SIGABRT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder dir;
        // The forking thread has printed before, so the log knows its id.
        UTK_LOG parentLog = UTK_Log_Create(Ascii16(dir / "parent.log").c_str());
        UTK_Log_Print(parentLog, u"before the fork");
        UTK_Log_Delete(parentLog);
        const std::string logPath = dir / "child.log";
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0)
            RunChild(logPath, dir / "child.dmp", c.ending);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        if (c.signal == 0) {
            ASSERT_TRUE(WIFEXITED(status)) << status;
            EXPECT_EQ(WEXITSTATUS(status), kChildDone);
        } else {
            ASSERT_TRUE(WIFSIGNALED(status)) << status;
            EXPECT_EQ(WTERMSIG(status), c.signal);
            EXPECT_NE(ReadWholeFile(dir / "child.dmp").find("signal: "), std::string::npos);
        }

        std::vector<std::string> mains, others, messages;
        for (const Entry& entry : Entries(logPath)) {
            const bool main = entry.message.rfind("main ", 0) == 0;
            (main ? mains : others).push_back(entry.message);
            messages.push_back(entry.message);
            // The child's own main thread, not the thread that forked it.
            if (main) {
                EXPECT_EQ(entry.thread, std::to_string(child));
            }
        }
        EXPECT_EQ(mains, Numbered("main ", kChildLines / 2));
        EXPECT_EQ(messages.empty() ? "" : messages.back(), "last line");
        if (!others.empty() && others.back() == "last line")
            others.pop_back();
        EXPECT_EQ(others, Numbered("other ", kChildLines / 2));
    }
}

}  // namespace
