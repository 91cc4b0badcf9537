#include "LogFile.h"

#include "Errors.h"
#include "WideFormat.h"
#include "common/LibUTK.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velm::utk {

namespace {

constexpr mode_t kLogFileMode = 0600; // logs may hold card and person data

std::string_view WithoutTrailingLineBreaks(std::string_view message)
{
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r'))
        message.remove_suffix(1);
    return message;
}

} // namespace

LogFile::LogFile(const std::string &path, bool renew, Mode mode)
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
    writer_.reset(); // writes out what is still queued
    ::close(fd_);
}

void LogFile::Flush()
{
    if (writer_ != nullptr && !writer_->InForkedChild())
        writer_->Flush();
}

std::string LogFile::FormatEntry(std::string_view message, const timespec &when, pid_t thread)
{
    tm local{};
    localtime_r(&when.tv_sec, &local);
    char stamp[64];
    int length = std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d.%03ld [%ld] ",
                               local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                               local.tm_min, local.tm_sec, static_cast<long>(when.tv_nsec / 1000000),
                               static_cast<long>(thread));
    std::string entry(stamp, static_cast<size_t>(length));
    entry += WithoutTrailingLineBreaks(message);
    entry += '\n';
    return entry;
}

void LogFile::Write(std::string_view message) noexcept
{
    try {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        const std::string entry = FormatEntry(message, now, gettid());
        if (writer_ != nullptr && !writer_->InForkedChild() && writer_->Add(entry))
            return;
        WriteDirect(entry);
    } catch (...) {
    }
}

void LogFile::WriteDirect(const std::string &entry) noexcept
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

void LogFile::PrintV(const char16_t *format, va_list args) noexcept
{
    if (format == nullptr)
        return;
    try {
        Write(WideFormat::FormatV(format, args));
    } catch (...) {
    }
}

void LogFile::Print(const char16_t *format, ...) noexcept
{
    va_list args;
    va_start(args, format);
    PrintV(format, args);
    va_end(args);
}

int64_t FileSize(const std::string &path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return -1;
    return static_cast<int64_t>(info.st_size);
}

} // namespace velm::utk
