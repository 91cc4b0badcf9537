// Everything reached from OnFault runs inside a signal handler: only system
// calls and the code of this file, no allocation, no stdio, no locks.
#include "platform/CrashReport.h"

#include "platform/AlternateStack.h"
#include "platform/Messages.h"
#include "platform/ModulePath.h"
#include "platform/RuntimeDir.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <execinfo.h>
#include <fcntl.h>
#include <mutex>
#include <sys/syscall.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

namespace velm::platform {

namespace {

struct SignalName {
    int number;
    const char* name;
};
constexpr SignalName kFaultSignals[] = {
    {SIGSEGV, "SIGSEGV"}, {SIGBUS, "SIGBUS"}, {SIGILL, "SIGILL"}, {SIGFPE, "SIGFPE"}, {SIGABRT, "SIGABRT"},
};

constexpr int kMaxFrames = 64;
constexpr size_t kRegisterNameWidth = 7;
// How long a thread that faults while another writes the report waits for
// that one to end the process before ending it itself.
constexpr int kOtherCrashWaitSeconds = 10;

char gReportPath[PATH_MAX];
char gProgram[PATH_MAX];
char gTerminateReason[512];
std::atomic<bool> gHasTerminateReason{false};
std::atomic<long> gReportingThread{0};
constexpr size_t kMaxCrashHooks = 8;
std::atomic<void (*)()> gCrashHooks[kMaxCrashHooks];

void CopyBounded(char* target, size_t capacity, const char* source)
{
    size_t length = strnlen(source, capacity - 1);
    memcpy(target, source, length);
    target[length] = '\0';
}

// Buffered writing with its own number formatting (snprintf is not safe in
// a signal handler).
class ReportWriter {
public:
    explicit ReportWriter(int fd) : fd_(fd) {}
    ~ReportWriter() { Flush(); }

    ReportWriter& Text(const char* text)
    {
        while (*text != '\0')
            Put(*text++);
        return *this;
    }
    ReportWriter& Decimal(long long value)
    {
        if (value < 0)
            Put('-');
        unsigned long long magnitude = value < 0 ? 0ULL - static_cast<unsigned long long>(value) : value;
        return Digits(magnitude, 10, 1);
    }
    ReportWriter& Hex(uint64_t value)
    {
        Text("0x");
        return Digits(value, 16, 16);
    }
    ReportWriter& Padded(unsigned value, int width) { return Digits(value, 10, width); }
    ReportWriter& Line() { return Text("\n"); }
    // The text, then spaces up to width, so register values line up.
    ReportWriter& Column(const char* text, size_t width)
    {
        Text(text);
        for (size_t used = strlen(text); used < width; ++used)
            Put(' ');
        return *this;
    }

    void Flush()
    {
        size_t done = 0;
        while (done < used_) {
            ssize_t n = write(fd_, buffer_ + done, used_ - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += static_cast<size_t>(n);
        }
        used_ = 0;
    }

private:
    void Put(char c)
    {
        if (used_ == sizeof(buffer_))
            Flush();
        buffer_[used_++] = c;
    }
    ReportWriter& Digits(unsigned long long value, unsigned base, int minWidth)
    {
        char digits[32];
        int count = 0;
        do {
            digits[count++] = "0123456789abcdef"[value % base];
            value /= base;
        } while (value != 0);
        while (count < minWidth)
            digits[count++] = '0';
        while (count > 0)
            Put(digits[--count]);
        return *this;
    }

    int fd_;
    char buffer_[512];
    size_t used_ = 0;
};

const char* NameOf(int signal)
{
    for (const SignalName& known : kFaultSignals)
        if (known.number == signal)
            return known.name;
    return "signal";
}

// UTC calendar date from the Unix time, so the report carries a readable
// time without the locale and time-zone code of the C library.
void WriteUtcTime(ReportWriter& out)
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    long long days = now.tv_sec / 86400;
    long long secondOfDay = now.tv_sec % 86400;
    long long z = days + 719468;
    long long era = z / 146097;
    long long dayOfEra = z - era * 146097;
    long long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    long long monthIndex = (5 * dayOfYear + 2) / 153;
    unsigned day = static_cast<unsigned>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    unsigned month = static_cast<unsigned>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
    long long year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    out.Text("time: ").Decimal(year).Text("-").Padded(month, 2).Text("-").Padded(day, 2);
    out.Text(" ").Padded(static_cast<unsigned>(secondOfDay / 3600), 2);
    out.Text(":").Padded(static_cast<unsigned>(secondOfDay / 60 % 60), 2);
    out.Text(":").Padded(static_cast<unsigned>(secondOfDay % 60), 2).Text(" UTC").Line();
}

void WriteSignal(ReportWriter& out, int signal, const siginfo_t* info)
{
    out.Text("signal: ").Text(NameOf(signal)).Text(" (").Decimal(signal).Text(")").Line();
    out.Text("code: ").Decimal(info->si_code).Line();
    // A code of zero or below means another process (or this one, through
    // kill/raise/abort) sent the signal: there is no fault address then.
    if (info->si_code <= 0)
        out.Text("sent by process: ").Decimal(info->si_pid).Line();
    else
        out.Text("fault address: ").Hex(reinterpret_cast<uintptr_t>(info->si_addr)).Line();
}

void WriteRegisters(ReportWriter& out, const void* context)
{
    out.Text(messages::kCrashRegisters).Line();
    const auto* user = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
    static constexpr SignalName kRegisters[] = {
        {REG_RIP, "rip"}, {REG_RSP, "rsp"}, {REG_RBP, "rbp"}, {REG_RAX, "rax"}, {REG_RBX, "rbx"}, {REG_RCX, "rcx"},
        {REG_RDX, "rdx"}, {REG_RSI, "rsi"}, {REG_RDI, "rdi"}, {REG_R8, "r8"},   {REG_R9, "r9"},   {REG_R10, "r10"},
        {REG_R11, "r11"}, {REG_R12, "r12"}, {REG_R13, "r13"}, {REG_R14, "r14"}, {REG_R15, "r15"}, {REG_EFL, "eflags"},
    };
    for (const SignalName& reg : kRegisters)
        out.Text("  ")
            .Column(reg.name, kRegisterNameWidth)
            .Hex(static_cast<uint64_t>(user->uc_mcontext.gregs[reg.number]))
            .Line();
#elif defined(__aarch64__)
    out.Text("  ").Column("pc", kRegisterNameWidth).Hex(user->uc_mcontext.pc).Line();
    out.Text("  ").Column("sp", kRegisterNameWidth).Hex(user->uc_mcontext.sp).Line();
    for (int i = 0; i < 31; ++i)
        out.Text("  x").Decimal(i).Text(i < 10 ? "     " : "    ").Hex(user->uc_mcontext.regs[i]).Line();
#else
    (void)user;
    out.Text(messages::kCrashNoRegisters).Line();
#endif
}

void WriteBacktrace(ReportWriter& out, int fd)
{
    out.Text(messages::kCrashBacktrace).Line();
    out.Text(messages::kCrashBacktraceHint).Line();
    out.Flush();
    void* frames[kMaxFrames];
    int count = backtrace(frames, kMaxFrames);
    backtrace_symbols_fd(frames, count, fd);
}

void CopyMemoryMap(ReportWriter& out, int fd)
{
    out.Text(messages::kCrashMaps).Line();
    out.Flush();
    int maps = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (maps < 0)
        return;
    char chunk[4096];
    ssize_t n;
    while ((n = read(maps, chunk, sizeof(chunk))) > 0 || (n < 0 && errno == EINTR)) {
        for (ssize_t done = 0; n > 0 && done < n;) {
            ssize_t written = write(fd, chunk + done, static_cast<size_t>(n - done));
            if (written <= 0)
                break;
            done += written;
        }
    }
    close(maps);
}

void WriteReport(int signal, const siginfo_t* info, const void* context)
{
    int fd = CreatePrivateFile(gReportPath, true);
    if (fd < 0)
        return;
    {
        ReportWriter out(fd);
        out.Text(messages::kCrashTitle).Line();
        out.Text("program: ").Text(gProgram).Line();
        out.Text("process: ").Decimal(getpid()).Text(", thread: ").Decimal(syscall(SYS_gettid)).Line();
        WriteUtcTime(out);
        WriteSignal(out, signal, info);
        if (gHasTerminateReason.load())
            out.Text("terminate: ").Text(gTerminateReason).Line();
        WriteRegisters(out, context);
        WriteBacktrace(out, fd);
        CopyMemoryMap(out, fd);
        out.Text(messages::kCrashEnd).Line();
    }
    close(fd);
}

[[noreturn]] void EndWithDefaultAction(int signal)
{
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    // Raised again rather than returned from: a hardware fault would recur
    // on return, but a sent signal (abort, kill) would not. The handler runs
    // with the signal blocked, so it is delivered at the unblock.
    raise(signal);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    _exit(128 + signal);  // not reached with the default action in place
}

void RunCrashHooks()
{
    for (std::atomic<void (*)()>& slot : gCrashHooks)
        if (void (*hook)() = slot.load())
            hook();
}

void OnFault(int signal, siginfo_t* info, void* context)
{
    long self = syscall(SYS_gettid);
    long expected = 0;
    if (!gReportingThread.compare_exchange_strong(expected, self) && expected != self) {
        // Another thread is writing its report and will end the process.
        for (int i = 0; i < kOtherCrashWaitSeconds; ++i)
            sleep(1);
    } else if (expected == 0) {
        RunCrashHooks();
        WriteReport(signal, info, context);
    }
    // A fault inside the handler itself (expected == self) ends here too,
    // keeping what the first pass wrote.
    EndWithDefaultAction(signal);
}

void RecordTerminateReason()
{
    std::string reason = messages::kTerminateNoException;
    if (std::exception_ptr current = std::current_exception()) {
        try {
            std::rethrow_exception(current);
        } catch (const std::exception& error) {
            reason = std::string(messages::kTerminateException) + error.what();
        } catch (...) {
            reason = messages::kTerminateUnknownException;
        }
    }
    CopyBounded(gTerminateReason, sizeof(gTerminateReason), reason.c_str());
    gHasTerminateReason.store(true);
    std::string line = std::string(gProgram) + ": " + reason + "\n";
    ssize_t ignored = write(STDERR_FILENO, line.data(), line.size());
    (void)ignored;
}

[[noreturn]] void OnTerminate()
{
    RecordTerminateReason();
    abort();
}

bool InstallHandlers()
{
    // The first backtrace loads libgcc_s, which must not happen inside the
    // handler (it allocates and takes the loader lock).
    void* frame[1];
    backtrace(frame, 1);
    CopyBounded(gProgram, sizeof(gProgram), ExecutablePath().c_str());

    // The calling thread's alternate stack stays for the life of the process
    // (the threads that Thread starts bring their own).
    static AlternateSignalStack* callingThread = new AlternateSignalStack;
    if (!callingThread->Ready())
        return false;

    struct sigaction action {};
    action.sa_sigaction = OnFault;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (const SignalName& known : kFaultSignals)
        if (sigaction(known.number, &action, nullptr) != 0)
            return false;
    std::set_terminate(OnTerminate);
    return true;
}

}  // namespace

bool AddCrashHook(void (*hook)())
{
    if (hook == nullptr)
        return false;
    for (std::atomic<void (*)()>& slot : gCrashHooks) {
        void (*expected)() = nullptr;
        if (slot.compare_exchange_strong(expected, hook))
            return true;
    }
    return false;
}

bool InstallCrashReport(const std::string& reportPath)
{
    if (reportPath.empty() || reportPath.size() >= sizeof(gReportPath))
        return false;
    CopyBounded(gReportPath, sizeof(gReportPath), reportPath.c_str());
    static std::once_flag installed;
    static bool handlersSet = false;
    std::call_once(installed, [] { handlersSet = InstallHandlers(); });
    return handlersSet;
}

}  // namespace velm::platform
