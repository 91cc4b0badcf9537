// Temporary folders and LibUTK log files for the library tests.
#ifndef VELM_TESTS_LIBRARIES_LIBRARYTESTSUPPORT_H
#define VELM_TESTS_LIBRARIES_LIBRARYTESTSUPPORT_H

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/tests/TempFolder.h"

namespace velm::test {

// A fresh folder under /tmp, removed with everything in it.
using platform::test::TempFolder;

// Widens ASCII text (the temporary paths) to UTF-16.
std::u16string Ascii16(const std::string& ascii);

// ASCII text of a UTF-16 string (error texts, log messages); "?" for any
// other unit, so a stray one shows in a comparison.
std::string Narrow(const char16_t* text);

// One entry of a LibUTK log: "YYYY-MM-DD HH:MM:SS.mmm [tid] message".
struct LogEntry {
    long threadId;
    std::string message;
};

// Every entry of the log file (none when it does not exist yet); fails the
// test on a line that is not an entry.
std::vector<LogEntry> ReadLog(const std::string& path);

// The entries whose message is exactly `message`.
std::vector<LogEntry> EntriesWith(const std::vector<LogEntry>& entries, const std::string& message);

// Polls until `condition` holds; false when `limit` passed first. The limit
// only keeps a broken build from hanging the suite.
template <class Condition>
bool WaitUntil(Condition condition, std::chrono::milliseconds limit = std::chrono::seconds(10))
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace velm::test

#endif  // VELM_TESTS_LIBRARIES_LIBRARYTESTSUPPORT_H
