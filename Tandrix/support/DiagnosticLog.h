// "sdtapi.log": the driver's diagnostic log, UTF-16LE with a byte-order
// mark, one entry per call, stamped "year-month-day hour:minute:second:ms"
// and two spaces. The file is opened and closed for every entry so that it
// can be read (and removed) while the driver runs.
#ifndef VELM_TANDRIX_SUPPORT_DIAGNOSTICLOG_H
#define VELM_TANDRIX_SUPPORT_DIAGNOSTICLOG_H

#include <cstddef>
#include <string>
#include <string_view>

namespace velm::tandrix {

class DiagnosticLog {
public:
    // A log that has grown past this starts afresh, so that a reader left
    // polling for days cannot fill the disk.
    static constexpr long kMaxBytes = 8L * 1024 * 1024;

    // An empty path logs nothing.
    explicit DiagnosticLog(std::string path) : path_(std::move(path)) {}

    void Write(std::u16string_view text) const;
    // 8-bit ASCII text (commands and answers) followed by `tail`.
    void WriteAscii(std::string_view text, std::u16string_view tail) const;

    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

// The stamp of an entry for the given local time.
std::u16string LogStamp(int year, int month, int day, int hour, int minute, int second, int millisecond);

}  // namespace velm::tandrix

#endif  // VELM_TANDRIX_SUPPORT_DIAGNOSTICLOG_H
