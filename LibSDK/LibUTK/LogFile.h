// An append-only UTF-8 log file shared by many threads (and processes).
//
// Every entry is built whole in memory, stamped on the thread that prints
// it, and reaches the kernel whole through a descriptor opened with
// O_APPEND, so entries printed at the same time never interleave:
//     YYYY-MM-DD HH:MM:SS.mmm [tid] message\n
// with the local time and the kernel thread id. Trailing line breaks of the
// message are dropped and exactly one '\n' ends the entry.
//
// A direct log writes each entry as it is printed. A queued one hands it to
// its LogWriter, which writes entries in the order they were printed, many
// to a write, on a thread of its own; everything queued is in the file when
// the log is deleted, and LogWriter::WriteOutAll puts it there when the
// process dies.
#ifndef VELM_LIBSDK_LIBUTK_LOGFILE_H
#define VELM_LIBSDK_LIBUTK_LOGFILE_H

#include "LogWriter.h"

#include <cstdarg>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace velm::utk {

class LogFile {
public:
    enum class Mode { kDirect, kQueued };

    // Opens (creating with mode 0600) the file at a UTF-8 path; renew starts
    // it afresh. Throws Error(UTK_ERROR_FILE_OPEN). A queued log whose
    // writer cannot start writes directly.
    LogFile(const std::string& path, bool renew, Mode mode = Mode::kDirect);
    ~LogFile();
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    // Formats as WideFormat does. Never throws: a log must not bring its
    // caller down, so an entry that cannot be built or written is lost.
    void Print(const char16_t* format, ...) noexcept;
    void PrintV(const char16_t* format, va_list args) noexcept;
    // A UTF-8 message as it stands, ill-formed sequences mended as %hs
    // prints them.
    void Write(std::string_view message) noexcept;
    // Returns when every entry printed before the call is in the file.
    void Flush();
    bool Queued() const { return writer_ != nullptr; }

    static std::string FormatEntry(std::string_view message, const timespec& when, pid_t thread);

private:
    // "YYYY-MM-DD HH:MM:SS.mmm [tid] " and a message of a usual length.
    static constexpr size_t kStampReserve = 40;
    // A thread's entry buffer larger than this is given back after the print.
    static constexpr size_t kKeptBufferBytes = 4096;

    static void AppendStamp(std::string& entry, const timespec& when, pid_t thread);
    static void AppendLongStamp(std::string& entry, const char* calendar, const timespec& when, pid_t thread);
    static void EndEntry(std::string& entry, size_t messageStart);
    // Stamps, builds (appendMessage(entry)) and queues or writes one entry.
    template <class AppendMessage>
    void Enter(const AppendMessage& appendMessage) noexcept;
    // Queues a copy of the entry or writes it.
    void Submit(std::string_view entry) noexcept;
    void WriteDirect(std::string_view entry) noexcept;

    int fd_;
    std::unique_ptr<LogWriter> writer_;
};

// Size in bytes of the regular file at a UTF-8 path, -1 when there is none.
int64_t FileSize(const std::string& path);

}  // namespace velm::utk

#endif  // VELM_LIBSDK_LIBUTK_LOGFILE_H
