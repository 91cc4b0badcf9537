/*
 * Tests the log calls UTK_Log_Create, CreateEx, CreateQueued, Print, PrintV, Write and Delete,
 * along with LogFile::FormatEntry and UTK_File_Size. Most tests write through a handle, delete it,
 * then read the whole file back. Each line is matched against kEntry: a local time to the
 * millisecond, the writing thread's id in brackets, and the message. PreciseNow and LocalSecond
 * bracket an entry's stamp between two clock readings, and PrintThroughVaList reaches the va_list
 * entry point. The tests cover newline trimming, UTF-8 text and paths, appending versus starting
 * afresh, null handles and formats, refused paths, and whole entries under concurrent writers.
 */
#include "LogFile.h"
#include "UtkTestSupport.h"
#include "common/LibUTK.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using velm::utk::test::Ascii16;
using velm::utk::test::ReadWholeFile;
using velm::utk::test::TempFolder;
using velm::utk::test::WriteWholeFile;

// Group 1 is the stamp to the second, group 2 the thread id, and group 3 the message.
const std::regex kEntry(R"(^(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2})\.\d{3} \[(\d+)\] (.*)$)");

std::vector<std::string> Lines(const std::string& content)
{
    std::vector<std::string> lines;
    std::istringstream in(content);
    // getline drops each '\n', and a final newline yields no empty extra line.
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The message of every entry in the file; fails on a line that is not one.
std::vector<std::string> Messages(const std::string& path)
{
    std::vector<std::string> messages;
    for (const std::string& line : Lines(ReadWholeFile(path))) {
        std::smatch match;
        EXPECT_TRUE(std::regex_match(line, match, kEntry)) << line;
        // A line that fails the match leaves match empty, so it is reported by the expectation
        // above and then skipped.
        if (!match.empty())
            messages.push_back(match[3]);
    }
    return messages;
}

// The log reads the precise clock; time() may lag it by a tick.
time_t PreciseNow()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return now.tv_sec;
}

std::string LocalSecond(time_t when)
{
    tm local{};
    localtime_r(&when, &local);
    char text[32];
    // Uses the same fixed-width layout as group 1 of kEntry, so plain string comparison orders
    // these texts by time.
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

void PrintThroughVaList(UTK_LOG log, const char16_t* format, ...)
{
    va_list args;
    // Lets a test reach UTK_Log_PrintV with a real va_list.
    va_start(args, format);
    UTK_Log_PrintV(log, format, args);
    va_end(args);
}

TEST(Log, EntryIsStampedWithLocalTimeAndThread)
{
    TempFolder dir;
    const std::string path = dir / "stamp.log";
    UTK_LOG log = UTK_Log_Create(Ascii16(path).c_str());
    ASSERT_NE(log, nullptr);
    const std::string before = LocalSecond(PreciseNow());
    UTK_Log_Print(log, u"hello %s %d", u"世界", 42);
    const std::string after = LocalSecond(PreciseNow());
    UTK_Log_Delete(log);

    const std::vector<std::string> lines = Lines(ReadWholeFile(path));
    ASSERT_EQ(lines.size(), 1u);
    std::smatch match;
    ASSERT_TRUE(std::regex_match(lines[0], match, kEntry)) << lines[0];
    // before and after are whole seconds read around the print, so the entry's second must fall
    // between them.
    EXPECT_GE(match[1].str(), before);
    EXPECT_LE(match[1].str(), after);
    // The id is the kernel thread id from gettid, not a std::thread id.
    EXPECT_EQ(match[2].str(), std::to_string(gettid()));
    EXPECT_EQ(match[3].str(), "hello \xE4\xB8\x96\xE7\x95\x8C 42");

    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    // The log file must be created with permissions 0600.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// The stamp a thread keeps from one entry to the next must follow every
// change: milliseconds, seconds, days, the thread's id, and years whose
// calendar part is longer than usual.
TEST(Log, StampFollowsTimeAndThreadFromEntryToEntry)
{
    struct Case {
        time_t second;
        long nanoseconds;
        pid_t thread;
    };
    const time_t base = 1700000000;  // 2023-11-14, in any time zone
    const Case cases[] = {
        {base, 0, 7},
        {base, 5000000, 7},
        {base, 999999999, 7},
        {base + 1, 120000000, 7},
        {base + 1, 120000000, 123456},
        {base + 86400, 45000000, 123456},
        {base + 86400, 45000000, 7},
        {253402300800 + 86400, 1000000, 7},  // the year 10000
        {base + 1, 120000000, 7},
    };
    // The expected text is built here independently of the log code. The milliseconds are
    // nanoseconds / 1000000, so 999999999 gives 999 and 5000000 gives 005. %04d sets only a
    // minimum width, so the year 10000 takes five digits.
    for (const Case& c : cases) {
        const timespec when{c.second, c.nanoseconds};
        tm local{};
        localtime_r(&c.second, &local);
        char expected[128];
        std::snprintf(expected, sizeof expected, "%04d-%02d-%02d %02d:%02d:%02d.%03ld [%d] line\n",
                      local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                      local.tm_sec, c.nanoseconds / 1000000, static_cast<int>(c.thread));
        // FormatEntry is given the time and thread id directly, so neither the clock nor a real
        // thread is involved.
        EXPECT_EQ(velm::utk::LogFile::FormatEntry("line", when, c.thread), expected);
    }
}

TEST(Log, EachEntryEndsWithExactlyOneNewline)
{
    TempFolder dir;
    const std::string path = dir / "newlines.log";
    UTK_LOG log = UTK_Log_Create(Ascii16(path).c_str());
    ASSERT_NE(log, nullptr);
    // Trailing CR and LF characters are trimmed whatever their count, and exactly one newline ends
    // each entry.
    UTK_Log_Print(log, u"one\n\n");
    UTK_Log_Print(log, u"two\r\n");
    UTK_Log_Print(log, u"three");
    UTK_Log_Print(log, u"%s", u"four\n");
    PrintThroughVaList(log, u"five %d\n", 5);
    UTK_Log_Delete(log);

    const std::string content = ReadWholeFile(path);
    EXPECT_EQ(content.find("\n\n"), std::string::npos);
    EXPECT_EQ(content.find('\r'), std::string::npos);
    EXPECT_EQ(content.back(), '\n');
    EXPECT_EQ(Messages(path), (std::vector<std::string>{"one", "two", "three", "four", "five 5"}));
}

// A UTF-8 text written as it stands makes the entry the %hs format makes:
// texts beyond ASCII, ill-formed ones (mended alike), line ends, a percent.
TEST(Log, WrittenTextIsTheEntryOfPercentHs)
{
    TempFolder dir;
    const std::string written = dir / "written.log";
    const std::string printed = dir / "printed.log";
    UTK_LOG writtenLog = UTK_Log_Create(Ascii16(written).c_str());
    // One log writes the bytes with UTK_Log_Write and the other prints them with %hs; both files
    // must hold the same messages.
    UTK_LOG printedLog = UTK_Log_CreateQueued(Ascii16(printed).c_str(), 0);
    ASSERT_NE(writtenLog, nullptr);
    ASSERT_NE(printedLog, nullptr);
    const std::string texts[] = {
        "",
        "plain ascii, 100% %d %s",
        "\xE4\xB8\xAD\xE6\x96\x87 caf\xC3\xA9 \xF0\x9F\x98\x80",
        "cut \xE4\xB8 lone \x80 over \xC0\xAF high \xFF end \xF4\x90\x80\x80",
        "ends in two breaks\r\n\n",
        "ends cut \xE4",
    };
    for (const std::string& text : texts) {
        UTK_Log_Write(writtenLog, text.data(), text.size());
        // c_str stops at the first zero byte, and none of these texts contain one.
        UTK_Log_Print(printedLog, u"%hs", text.c_str());
    }
    // A null data pointer or a null handle writes no entry, so the count checked below stays at
    // the six texts.
    UTK_Log_Write(writtenLog, nullptr, 3);  // nothing
    UTK_Log_Write(nullptr, "lost", 4);
    UTK_Log_Delete(writtenLog);
    UTK_Log_Delete(printedLog);
    EXPECT_EQ(Messages(written), Messages(printed));
    // The empty text still makes an entry of its own.
    EXPECT_EQ(Messages(written).size(), std::size(texts));
}

TEST(Log, NullHandleOrFormatPrintsNothing)
{
    TempFolder dir;
    const std::string path = dir / "null.log";
    UTK_LOG log = UTK_Log_Create(Ascii16(path).c_str());
    ASSERT_NE(log, nullptr);
    UTK_Log_Print(log, nullptr);
    PrintThroughVaList(log, nullptr);
    UTK_Log_Print(nullptr, u"lost %d", 1);
    PrintThroughVaList(nullptr, u"lost %d", 2);
    UTK_Log_Delete(log);
    UTK_Log_Delete(nullptr);
    // Nothing was printed and creating the log wrote nothing, so the file's size stays 0.
    EXPECT_EQ(UTK_File_Size(Ascii16(path).c_str()), 0);
}

TEST(Log, RenewStartsAfreshWhileCreateAppends)
{
    TempFolder dir;
    const std::u16string path = Ascii16(dir / "renew.log");
    for (int round = 0; round < 2; ++round) {
        UTK_LOG log = UTK_Log_Create(path.c_str());
        ASSERT_NE(log, nullptr);
        UTK_Log_Print(log, u"round %d", round);
        UTK_Log_Delete(log);
    }
    // Create appends, so the second round's entry follows the first.
    EXPECT_EQ(Messages(dir / "renew.log"), (std::vector<std::string>{"round 0", "round 1"}));

    // With 1, the file is emptied when opened, before anything is printed.
    UTK_LOG log = UTK_Log_CreateEx(path.c_str(), 1);
    ASSERT_NE(log, nullptr);
    EXPECT_EQ(UTK_File_Size(path.c_str()), 0);
    UTK_Log_Print(log, u"fresh");
    UTK_Log_Delete(log);
    EXPECT_EQ(Messages(dir / "renew.log"), std::vector<std::string>{"fresh"});
}

TEST(Log, PathIsUtf16AndStoredAsUtf8)
{
    TempFolder dir;
    const std::u16string path = Ascii16(dir.Path()) + u"/日志.log";
    UTK_LOG log = UTK_Log_Create(path.c_str());
    ASSERT_NE(log, nullptr);
    UTK_Log_Print(log, u"x");
    UTK_Log_Delete(log);
    // The UTF-16 file name is stored as its UTF-8 bytes.
    EXPECT_TRUE(std::filesystem::exists(dir / "\xE6\x97\xA5\xE5\xBF\x97.log"));
}

TEST(Log, CreateRefusesWhatCannotBeOpened)
{
    TempFolder dir;
    EXPECT_EQ(UTK_Log_Create(nullptr), nullptr);
    EXPECT_EQ(UTK_Log_CreateEx(nullptr, 1), nullptr);
    // Create fails when the parent folder is missing or when the path names a folder.
    EXPECT_EQ(UTK_Log_Create(Ascii16(dir / "missing/dir.log").c_str()), nullptr);
    EXPECT_EQ(UTK_Log_Create(Ascii16(dir.Path()).c_str()), nullptr);  // a directory
}

TEST(Log, EntriesFromManyThreadsStayWhole)
{
    // 8 threads of 400 entries each, so 3200 lines are expected.
    constexpr int kThreads = 8;
    constexpr int kEntries = 400;
    // Long enough that a split write would show inside a line.
    const std::u16string payload(300, u'x');
    TempFolder dir;
    const std::string path = dir / "threads.log";
    UTK_LOG log = UTK_Log_Create(Ascii16(path).c_str());
    ASSERT_NE(log, nullptr);

    std::vector<pid_t> tids(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // Each thread records its own id; the main thread reads tids only after join.
            tids[t] = gettid();
            for (int e = 0; e < kEntries; ++e)
                UTK_Log_Print(log, u"thread %d entry %d %s", t, e, payload.c_str());
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    UTK_Log_Delete(log);

    const std::regex message(R"(^thread (\d+) entry (\d+) x{300}$)");
    std::set<std::pair<int, int>> seen;
    const std::vector<std::string> lines = Lines(ReadWholeFile(path));
    EXPECT_EQ(lines.size(), size_t(kThreads) * kEntries);
    for (const std::string& line : lines) {
        std::smatch entry, body;
        // Every line must be a whole entry whose message is exactly one printed text, so a write
        // that was split or interleaved with another breaks the match.
        ASSERT_TRUE(std::regex_match(line, entry, kEntry)) << line;
        const std::string text = entry[3];
        ASSERT_TRUE(std::regex_match(text, body, message)) << line;
        const int t = std::stoi(body[1]);
        ASSERT_LT(t, kThreads);
        // The stamp's id must be that of the thread whose number the message carries.
        EXPECT_EQ(entry[2].str(), std::to_string(tids[t]));
        // The set catches an entry written twice, and its final size catches one that was lost.
        EXPECT_TRUE(seen.insert({t, std::stoi(body[2])}).second) << "twice: " << line;
    }
    EXPECT_EQ(seen.size(), size_t(kThreads) * kEntries);
}

TEST(FileSize, SizeOfRegularFilesOnly)
{
    TempFolder dir;
    WriteWholeFile(dir / "data.bin", std::string(1234, 'a'));
    WriteWholeFile(dir / "empty.bin", "");
    // UTK_File_Size gives the byte count of a regular file, and -1 for a missing path, a directory
    // or a null path.
    EXPECT_EQ(UTK_File_Size(Ascii16(dir / "data.bin").c_str()), 1234);
    EXPECT_EQ(UTK_File_Size(Ascii16(dir / "empty.bin").c_str()), 0);
    EXPECT_EQ(UTK_File_Size(Ascii16(dir / "missing.bin").c_str()), -1);
    EXPECT_EQ(UTK_File_Size(Ascii16(dir.Path()).c_str()), -1);
    EXPECT_EQ(UTK_File_Size(nullptr), -1);
}

}  // namespace
