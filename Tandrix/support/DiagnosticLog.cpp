/*
 * Appends stamped UTF-16LE entries to the log, reopening the file for each one. Write opens it
 * through platform::CreatePrivateFile and decides whether it starts afresh: empty, unknown size or
 * past kMaxBytes. In that case it truncates the file and writes the byte-order mark, then appends
 * stamp, two spaces and text at the end. WriteAscii widens 8-bit text and hands it to Write. Every
 * failure is silent and drops the entry.
 */
#include "support/DiagnosticLog.h"

#include "platform/FileBytes.h"
#include "platform/RuntimeDir.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <sys/stat.h>
#include <unistd.h>

namespace velm::tandrix {

namespace {
std::u16string CurrentStamp()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    // tm_year counts from 1900 and tm_mon from 0; milliseconds come from nanoseconds / 1000000.
    return LogStamp(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                    static_cast<int>(now.tv_nsec / 1000000));
}

void AppendLittleEndian(std::string* bytes, std::u16string_view text)
{
    for (char16_t unit : text) {
        // Low byte first: u'A' (0x0041) becomes 41 00.
        bytes->push_back(static_cast<char>(unit & 0xFF));
        bytes->push_back(static_cast<char>(unit >> 8));
    }
}

bool WriteAll(int fd, const std::string& bytes)
{
    return platform::WriteAll(fd, bytes.data(), bytes.size());
}
}  // namespace

std::u16string LogStamp(int year, int month, int day, int hour, int minute, int second, int millisecond)
{
    char text[64];
    // Fields are not zero-padded: 9:05:07 and 4 ms print as "9:5:7:4".
    snprintf(text, sizeof(text), "%d-%d-%d %d:%d:%d:%d", year, month, day, hour, minute, second, millisecond);
    std::u16string stamp;
    for (const char* c = text; *c != '\0'; ++c)
        stamp.push_back(static_cast<char16_t>(*c));
    return stamp;
}

void DiagnosticLog::Write(std::u16string_view text) const
{
    if (path_.empty())
        return;
    int fd = platform::CreatePrivateFile(path_, false);
    if (fd < 0)
        return;
    struct stat info {};
    // A failed fstat is treated as a fresh log, so the mark is written again.
    bool fresh = fstat(fd, &info) != 0 || info.st_size == 0 || info.st_size > kMaxBytes;
    // Only a file with content is truncated; if truncation fails, the entry is dropped rather than
    // written after an old log.
    if (fresh && info.st_size > 0 && ftruncate(fd, 0) != 0) {
        close(fd);
        return;
    }
    std::string bytes;
    if (fresh)
        bytes.append("\xFF\xFE", 2);
    AppendLittleEndian(&bytes, CurrentStamp());
    AppendLittleEndian(&bytes, u"  ");
    AppendLittleEndian(&bytes, text);
    // Seeking to the end keeps earlier entries; if the seek fails, nothing is written.
    if (lseek(fd, 0, SEEK_END) >= 0)
        WriteAll(fd, bytes);
    close(fd);
}

void DiagnosticLog::WriteAscii(std::string_view text, std::u16string_view tail) const
{
    std::u16string wide;
    wide.reserve(text.size() + tail.size());
    for (char c : text)
        wide.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
    wide.append(tail);
    Write(wide);
}

}  // namespace velm::tandrix
