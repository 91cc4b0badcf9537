#include "LogFile.h"

#include "Errors.h"
#include "WideFormat.h"
#include "common/LibUTK.h"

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
    // The calendar part changes once a second; each thread keeps its last
    // (in one thread-local block: one look-up of the thread's storage).
    struct Stamp {
        time_t second = -1;
        int length = 0;
        char text[32];
    };
    thread_local Stamp stamp;
    Stamp& last = stamp;
    if (when.tv_sec != last.second) {
        tm local{};
        localtime_r(&when.tv_sec, &local);
        last.length = std::snprintf(last.text, sizeof last.text, "%04d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900,
                                    local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
        last.second = when.tv_sec;
    }
    // The whole stamp is put together here and appended at once.
    char text[sizeof last.text + 32];
    std::memcpy(text, last.text, static_cast<size_t>(last.length));
    char* end = text + last.length;
    const long milliseconds = when.tv_nsec / 1000000;
    *end++ = '.';
    *end++ = static_cast<char>('0' + milliseconds / 100);
    *end++ = static_cast<char>('0' + milliseconds / 10 % 10);
    *end++ = static_cast<char>('0' + milliseconds % 10);
    *end++ = ' ';
    *end++ = '[';
    end = std::to_chars(end, text + sizeof text - 2, static_cast<long>(thread)).ptr;
    *end++ = ']';
    *end++ = ' ';
    entry.append(text, static_cast<size_t>(end - text));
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
    try {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        std::string entry = FormatEntry(message, now, CurrentThreadId());
        Submit(entry);
    } catch (...) {
    }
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
        WideFormat::AppendV(entry, format, args);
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
