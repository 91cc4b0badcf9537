// An append-only UTF-8 log file shared by many threads (and processes).
//
// Every entry is built whole in memory and handed to the kernel with one
// write() on a descriptor opened with O_APPEND, so entries printed at the
// same time never interleave:
//     YYYY-MM-DD HH:MM:SS.mmm [tid] message\n
// with the local time and the kernel thread id. Trailing line breaks of the
// message are dropped and exactly one '\n' ends the entry.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace velm::utk {

class LogFile {
public:
    // Opens (creating with mode 0600) the file at a UTF-8 path; renew starts
    // it afresh. Throws Error(UTK_ERROR_FILE_OPEN).
    LogFile(const std::string &path, bool renew);
    ~LogFile();
    LogFile(const LogFile &) = delete;
    LogFile &operator=(const LogFile &) = delete;

    // Formats as WideFormat does. Never throws: a log must not bring its
    // caller down, so an entry that cannot be built or written is lost.
    void Print(const char16_t *format, ...) noexcept;
    void PrintV(const char16_t *format, va_list args) noexcept;
    void Write(std::string_view message) noexcept;

    static std::string FormatEntry(std::string_view message, const timespec &when, pid_t thread);

private:
    int fd_;
};

// Size in bytes of the regular file at a UTF-8 path, -1 when there is none.
int64_t FileSize(const std::string &path);

} // namespace velm::utk
