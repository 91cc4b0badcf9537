// Each crash happens in a forked child, which installs the report and then
// really faults; the parent checks how the child died and what it left.
#include "platform/CrashReport.h"
#include "platform/Event.h"
#include "platform/ModulePath.h"
#include "platform/RuntimeDir.h"
#include "platform/Thread.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace velm::platform {

using test::TempFolder;

namespace {
// Ends a child that hangs instead of crashing (it then dies of SIGALRM,
// which no case expects).
constexpr unsigned kChildNoHangSeconds = 30;
constexpr int kInstallFailed = 90;
constexpr int kDidNotCrash = 91;

// An address on the first page, never mapped: a member of a null pointer.
void WriteNearNull()
{
    volatile uintptr_t address = 0x10;
    *reinterpret_cast<volatile int*>(address) = 1;
}

void ThrowTheScannerWentAway()
{
    throw std::runtime_error("the scanner went away");
}

// The child runs inside the test framework, which catches everything; a
// noexcept frame lets the exception escape the way it escapes main.
void ThrowUncaught() noexcept
{
    ThrowTheScannerWentAway();
}

void ThrowInAThread()
{
    Thread thread;
    thread.Start([] { throw std::runtime_error("reader thread failed"); });
    thread.Join();
}

__attribute__((noinline)) int Recurse(volatile int depth)
{
    if (depth < 0)  // never true; keeps the compiler from calling this endless
        return 0;
    volatile char frame[1024];
    frame[0] = static_cast<char>(depth);
    return Recurse(depth + 1) + frame[0];
}

void OverflowTheStack()
{
    Recurse(0);
}

void OverflowOnAWorkerThread()
{
    Thread worker;
    if (worker.Start(OverflowTheStack) != 0)
        _exit(kDidNotCrash);
    worker.Join();
}

void ExecuteTrap()
{
    __builtin_trap();
}

// The wait status of a child that installed the report and ran crash().
int RunCrashingChild(const std::string& reportPath, void (*crash)())
{
    pid_t child = fork();
    if (child == 0) {
        rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        alarm(kChildNoHangSeconds);
        if (!InstallCrashReport(reportPath))
            _exit(kInstallFailed);
        crash();
        _exit(kDidNotCrash);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return status;
}

// The same for a stack overflow on a worker thread that was started before
// the report was installed, as the service's own threads may be.
int RunChildOverflowingOnAnEarlierThread(const std::string& reportPath)
{
    pid_t child = fork();
    if (child == 0) {
        rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        alarm(kChildNoHangSeconds);
        Event installed(true, false);
        Thread worker;
        if (worker.Start([&] {
                installed.Wait(kInfinite);
                OverflowTheStack();
            }) != 0)
            _exit(kDidNotCrash);
        if (!InstallCrashReport(reportPath))
            _exit(kInstallFailed);
        installed.Set();
        worker.Join();
        _exit(kDidNotCrash);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return status;
}

std::string DescribeStatus(int status)
{
    if (WIFSIGNALED(status))
        return std::string("killed by signal ") + std::to_string(WTERMSIG(status));
    return "exited with " + std::to_string(WEXITSTATUS(status));
}

size_t Count(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// The sections every report has, in their order.
void ExpectCompleteReport(const std::string& report)
{
    const char* sections[] = {
        "VelmPlugin crash report", "program: ", "signal: ", "registers:", "backtrace:", "memory map:", "end of report"};
    size_t last = 0;
    for (const char* section : sections) {
        size_t at = report.find(section, last);
        ASSERT_NE(at, std::string::npos) << "missing or out of order: " << section << "\n" << report;
        last = at;
    }
    EXPECT_NE(report.find("program: " + ExecutablePath() + "\n"), std::string::npos);
#if defined(__x86_64__)
    EXPECT_NE(report.find("  rip    0x"), std::string::npos);
    EXPECT_NE(report.find("  rsp    0x"), std::string::npos);
#endif
    size_t backtrace = report.find("backtrace:");
    size_t maps = report.find("memory map:");
    std::string frames = report.substr(backtrace, maps - backtrace);
    EXPECT_NE(frames.find("[0x"), std::string::npos) << frames;
    // The memory map places the program's own code.
    EXPECT_NE(report.find(ExecutablePath(), maps), std::string::npos);
}

struct CrashCase {
    const char* name;
    void (*crash)();
    int signal;
    const char* signalLine;
    const char* mustContain;
};
}  // namespace

TEST(CrashReport, EveryKindOfCrashLeavesAPrivateReportAndEndsByItsSignal)
{
    const CrashCase cases[] = {
        {"write near null", WriteNearNull, SIGSEGV, "signal: SIGSEGV (11)\n", "fault address: 0x0000000000000010\n"},
        {"abort", [] { abort(); }, SIGABRT, "signal: SIGABRT (6)\n", "sent by process: "},
        {"uncaught exception", ThrowUncaught, SIGABRT, "signal: SIGABRT (6)\n",
         "terminate: terminate called after an uncaught exception: the scanner went away\n"},
        {"terminate without an exception", [] { std::terminate(); }, SIGABRT, "signal: SIGABRT (6)\n",
         "terminate: terminate called without an active exception\n"},
        {"uncaught exception in a thread", ThrowInAThread, SIGABRT, "signal: SIGABRT (6)\n",
         "terminate: terminate called after an uncaught exception: reader thread failed\n"},
        {"stack overflow", OverflowTheStack, SIGSEGV, "signal: SIGSEGV (11)\n", "fault address: 0x"},
        {"illegal instruction", ExecuteTrap, SIGILL, "signal: SIGILL (4)\n", "fault address: 0x"},
        {"bus error sent", [] { raise(SIGBUS); }, SIGBUS, "signal: SIGBUS (7)\n", "sent by process: "},
        {"arithmetic error sent", [] { raise(SIGFPE); }, SIGFPE, "signal: SIGFPE (8)\n", "sent by process: "},
    };
    for (const CrashCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder temp;
        std::string reportPath = temp / "crash.txt";
        int status = RunCrashingChild(reportPath, c.crash);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << DescribeStatus(status);

        EXPECT_TRUE(IsPrivateFile(reportPath));
        std::string report = test::ReadWholeFile(reportPath);
        EXPECT_NE(report.find(c.signalLine), std::string::npos) << report;
        EXPECT_NE(report.find(c.mustContain), std::string::npos) << report;
        ExpectCompleteReport(report);
    }
}

// The kernel can deliver the fault of an overflowed stack only on an
// alternate stack of the thread that faulted; the report names that thread.
TEST(CrashReport, AStackOverflowOnAWorkerThreadIsReported)
{
    for (const bool startedBeforeInstall : {false, true}) {
        SCOPED_TRACE(startedBeforeInstall ? "thread started before the install" : "thread started after the install");
        TempFolder temp;
        std::string reportPath = temp / "crash.txt";
        int status = startedBeforeInstall ? RunChildOverflowingOnAnEarlierThread(reportPath)
                                          : RunCrashingChild(reportPath, OverflowOnAWorkerThread);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV) << DescribeStatus(status);

        std::string report = test::ReadWholeFile(reportPath);
        ASSERT_NE(report.find("signal: SIGSEGV (11)\n"), std::string::npos) << report;
        EXPECT_NE(report.find("fault address: 0x"), std::string::npos) << report;
        ExpectCompleteReport(report);
        // "process: P, thread: T": a worker's id is not the process's.
        size_t process = report.find("process: ");
        size_t thread = report.find(", thread: ");
        ASSERT_TRUE(process != std::string::npos && thread != std::string::npos) << report;
        EXPECT_NE(report.substr(process + 9, thread - process - 9),
                  report.substr(thread + 10, report.find('\n', thread) - thread - 10))
            << report;
    }
}

TEST(CrashReport, TheLatestCrashReplacesTheEarlierReport)
{
    TempFolder temp;
    std::string reportPath = temp / "crash.txt";
    RunCrashingChild(reportPath, WriteNearNull);
    ASSERT_NE(test::ReadWholeFile(reportPath).find("SIGSEGV"), std::string::npos);
    test::WriteWholeFile(reportPath, test::ReadWholeFile(reportPath) + std::string(200000, 'x'));

    int status = RunCrashingChild(reportPath, [] { abort(); });
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT) << DescribeStatus(status);
    std::string report = test::ReadWholeFile(reportPath);
    EXPECT_EQ(report.find("SIGSEGV"), std::string::npos) << "nothing of the first report may remain";
    EXPECT_EQ(report.find("xxxx"), std::string::npos);
    EXPECT_EQ(Count(report, "VelmPlugin crash report"), 1u);
    EXPECT_NE(report.find("SIGABRT"), std::string::npos);
    EXPECT_TRUE(IsPrivateFile(reportPath));
}

TEST(CrashReport, NeverWritesThroughASymbolicLink)
{
    TempFolder temp;
    test::WriteWholeFile(temp / "victim", "keep me");
    ASSERT_EQ(symlink((temp / "victim").c_str(), (temp / "crash.txt").c_str()), 0);
    int status = RunCrashingChild(temp / "crash.txt", WriteNearNull);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV) << DescribeStatus(status);
    EXPECT_EQ(test::ReadWholeFile(temp / "victim"), "keep me");
}

TEST(CrashReport, RefusesUnusablePaths)
{
    EXPECT_FALSE(InstallCrashReport(""));
    EXPECT_FALSE(InstallCrashReport("/tmp/" + std::string(5000, 'a')));
}

}  // namespace velm::platform
