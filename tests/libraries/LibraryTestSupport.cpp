/*
 * Converts between ASCII std::string and UTF-16 text and parses LibUTK log files into thread id
 * and message pairs.
 */
#include "LibraryTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <stdexcept>

namespace velm::test {

std::u16string Ascii16(const std::string& ascii)
{
    std::u16string wide;
    for (char c : ascii) {
        // Each byte widens to one UTF-16 unit, which is only right for ASCII, so any byte of 0x80
        // or above throws instead of producing a wrong path.
        if (static_cast<unsigned char>(c) >= 0x80)
            throw std::invalid_argument("not ASCII: " + ascii);
        wide += static_cast<char16_t>(c);
    }
    return wide;
}

std::string Narrow(const char16_t* text)
{
    std::string narrow;
    for (; *text != u'\0'; ++text)
        narrow += *text < 0x80 ? static_cast<char>(*text) : '?';
    return narrow;
}

std::vector<LogEntry> ReadLog(const std::string& path)
{
    static const std::regex kEntry(R"(^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3} \[(\d+)\] (.*)$)");
    std::vector<LogEntry> entries;
    std::ifstream file(path);
    for (std::string line; std::getline(file, line);) {
        std::smatch match;
        EXPECT_TRUE(std::regex_match(line, match, kEntry)) << line;
        // A line that does not match has already failed the test above and leaves match empty, so
        // it is skipped rather than read.
        if (!match.empty())
            entries.push_back({std::stol(match[1]), match[2]});
    }
    return entries;
}

std::vector<LogEntry> EntriesWith(const std::vector<LogEntry>& entries, const std::string& message)
{
    std::vector<LogEntry> found;
    for (const LogEntry& entry : entries) {
        if (entry.message == message)
            found.push_back(entry);
    }
    return found;
}

}  // namespace velm::test
