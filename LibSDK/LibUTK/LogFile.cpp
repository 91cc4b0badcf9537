#include "LogFile.h"

#include "Errors.h"
#include "TextConversion.h"
#include "WideFormat.h"
#include "common/LibUTK.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velm::utk {

namespace {

constexpr mode_t kLogFileMode = 0600;  // logs may hold card and person data

// The kernel's id of the calling thread, asked once per thread. A forked
// child's thread has a new id.
thread_local pid_t tThreadId = 0;

pid_t CurrentThreadId()
{
    if (tThreadId == 0)
        tThreadId = gettid();
    return tThreadId;
}

struct ThreadIdInForkedChild {
    ThreadIdInForkedChild()
    {
        pthread_atfork(nullptr, nullptr, [] { tThreadId = 0; });
    }
} gThreadIdInForkedChild;

}  // namespace

LogFile::LogFile(const std::string& path, bool renew, Mode mode)
{
    int flags = O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC;
    if (renew)
        flags |= O_TRUNC;
    fd_ = ::open(path.c_str(), flags, kLogFileMode);
    if (fd_ < 0)
        throw Error(UTK_ERROR_FILE_OPEN);
    if (mode == Mode::kQueued) {
        try {
            writer_ = std::make_unique<LogWriter>(fd_);
        } catch (...) {
            // No thread (or no room for another queued log): entries are
            // written as they are printed, which loses none either.
        }
    }
}

LogFile::~LogFile()
{
    writer_.reset();  // writes out what is still queued
    ::close(fd_);
}

void LogFile::Flush()
{
    if (writer_ != nullptr && !writer_->InForkedChild())
        writer_->Flush();
}

void LogFile::AppendStamp(std::string& entry, const timespec& when, pid_t thread)
{
    // Each thread keeps its last stamp whole, "YYYY-MM-DD HH:MM:SS.mmm [tid] ":
    // the calendar part changes once a second and the thread's id not at
    // all, so a print mostly only puts in the milliseconds (all in one
    // thread-local block: one look-up of the thread's storage).
    constexpr size_t kCalendar = 19;  // "YYYY-MM-DD HH:MM:SS"
    struct Stamp {
        time_t second = -1;
        pid_t thread = 0;
        size_t length = 0;
        char text[kCalendar + 1 + 3 + 2 + 12 + 2];
    };
    thread_local Stamp stamp;
    Stamp& last = stamp;
    if (thread != last.thread || last.length == 0) {
        char* end = last.text + kCalendar;
        *end++ = '.';
        end += 3;  // the milliseconds
        *end++ = ' ';
        *end++ = '[';
        end = std::to_chars(end, last.text + sizeof last.text - 2, static_cast<long>(thread)).ptr;
        *end++ = ']';
        *end++ = ' ';
        last.length = static_cast<size_t>(end - last.text);
        last.thread = thread;
    }
    if (when.tv_sec != last.second) {
        tm local{};
        localtime_r(&when.tv_sec, &local);
        char calendar[64];
        const int length = std::snprintf(calendar, sizeof calendar, "%04d-%02d-%02d %02d:%02d:%02d",
                                         local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                                         local.tm_min, local.tm_sec);
        if (length != static_cast<int>(kCalendar)) {
            // A year beyond 9999 or before 1000: the stamp is put together at once.
            AppendLongStamp(entry, calendar, when, thread);
            return;
        }
        std::memcpy(last.text, calendar, kCalendar);
        last.second = when.tv_sec;
    }
    const long milliseconds = when.tv_nsec / 1000000;
    char* digits = last.text + kCalendar + 1;
    digits[0] = static_cast<char>('0' + milliseconds / 100);
    digits[1] = static_cast<char>('0' + milliseconds / 10 % 10);
    digits[2] = static_cast<char>('0' + milliseconds % 10);
    entry.append(last.text, last.length);
}

void LogFile::AppendLongStamp(std::string& entry, const char* calendar, const timespec& when, pid_t thread)
{
    const long milliseconds = when.tv_nsec / 1000000;
    char text[128];
    const int length = std::snprintf(text, sizeof text, "%s.%03ld [%ld] ", calendar, milliseconds,
                                     static_cast<long>(thread));
    if (length > 0)
        entry.append(text, std::min(static_cast<size_t>(length), sizeof text - 1));
}

// The line break that ends the entry replaces those that end the message.
void LogFile::EndEntry(std::string& entry, size_t messageStart)
{
    while (entry.size() > messageStart && (entry.back() == '\n' || entry.back() == '\r'))
        entry.pop_back();
    entry += '\n';
}

std::string LogFile::FormatEntry(std::string_view message, const timespec& when, pid_t thread)
{
    std::string entry;
    entry.reserve(kStampReserve + message.size());
    AppendStamp(entry, when, thread);
    const size_t messageStart = entry.size();
    entry += message;
    EndEntry(entry, messageStart);
    return entry;
}

void LogFile::Write(std::string_view message) noexcept
{
    Enter([message](std::string& entry) { TextConversion::AppendCleanUtf8(entry, message); });
}

void LogFile::Submit(std::string_view entry) noexcept
{
    if (writer_ != nullptr && !writer_->InForkedChild() && writer_->Add(entry))
        return;
    WriteDirect(entry);
}

void LogFile::WriteDirect(std::string_view entry) noexcept
{
    // One write() per entry is what keeps entries whole. A short write
    // only happens when the disk is full; the rest then follows.
    size_t written = 0;
    while (written < entry.size()) {
        ssize_t rc = ::write(fd_, entry.data() + written, entry.size() - written);
        if (rc < 0 && errno == EINTR)
            continue;
        if (rc <= 0)
            break;
        written += static_cast<size_t>(rc);
    }
}

void LogFile::PrintV(const char16_t* format, va_list args) noexcept
{
    if (format == nullptr)
        return;
    Enter([format, &args](std::string& entry) { WideFormat::AppendV(entry, format, args); });
}

template <class AppendMessage>
void LogFile::Enter(const AppendMessage& appendMessage) noexcept
{
    // Entries are built in a buffer the thread keeps from one print to the
    // next (a print that comes in while the thread is in the middle of one,
    // from a signal handler, builds its own).
    thread_local std::string threadBuffer;
    thread_local bool threadBufferInUse = false;
    std::string ownBuffer;
    const bool shared = !threadBufferInUse;
    std::string& entry = shared ? threadBuffer : ownBuffer;
    threadBufferInUse = true;
    try {
        // Stamp and message built in one string, the stamp first.
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        entry.clear();
        entry.reserve(kStampReserve + 96);
        AppendStamp(entry, now, CurrentThreadId());
        const size_t messageStart = entry.size();
        appendMessage(entry);
        EndEntry(entry, messageStart);
        Submit(entry);
    } catch (...) {
    }
    if (shared) {
        if (entry.capacity() > kKeptBufferBytes)
            std::string().swap(entry);  // a rare long entry does not stay
        threadBufferInUse = false;
    }
}

void LogFile::Print(const char16_t* format, ...) noexcept
{
    va_list args;
    va_start(args, format);
    PrintV(format, args);
    va_end(args);
}

int64_t FileSize(const std::string& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return -1;
    return static_cast<int64_t>(info.st_size);
}

}  // namespace velm::utk
