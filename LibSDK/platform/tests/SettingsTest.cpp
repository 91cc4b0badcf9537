/*
 * Tests the settings reader. Load reads a file and Parse reads text into key-value pairs, which
 * Get, GetInt, GetList and Has then query. A repeated key keeps each of its values in order: Get
 * answers with the last one, and GetList splits all of them into words. A bad line fails the whole
 * parse with a message naming its line number, and no keys are kept. Each Load replaces what an
 * earlier one held, even when it fails.
 */
#include "platform/Settings.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

namespace velm::platform {

using test::TempFolder;

namespace {
using List = std::vector<std::string>;

// A file written the way an installer or a user would.
constexpr const char* kExample =
    "\xEF\xBB\xBF# VelmPlugin settings\r\n"
    "; written on Windows, hence the BOM and CRLF\r\n"
    "\r\n"
    "port = 9000\r\n"
    "  title   =   \"  Front desk  \"  \r\n"
    "empty =\r\n"
    "reader = ttyUSB0, ttyUSB1\r\n"
    "reader=ttyACM0\r\n"
    "path = /opt/velm/share = data\r\n"
    "Port = 1\r\n";
}  // namespace

TEST(Settings, ReadsAFileWithCommentsQuotesAndRepeatedKeys)
{
    TempFolder temp;
    test::WriteWholeFile(temp / "VelmPlugin.conf", kExample);
    Settings settings;
    std::string error;
    ASSERT_TRUE(settings.Load(temp / "VelmPlugin.conf", &error)) << error;

    // port and Port are separate keys, so the last line does not replace 9000.
    EXPECT_EQ(settings.GetInt("port", 0), 9000);
    EXPECT_EQ(settings.GetInt("Port", 0), 1) << "keys are case-sensitive";
    // Spaces around the key, around the equals sign and outside the quotes are dropped; those
    // inside the quotes are kept.
    EXPECT_EQ(settings.Get("title", ""), "  Front desk  ");
    EXPECT_TRUE(settings.Has("empty"));
    // A key with nothing after '=' exists with an empty value, and Get returns that value, not the
    // fallback.
    EXPECT_EQ(settings.Get("empty", "fallback"), "");
    // Get gives the last reader line; GetList gives all three values in file order, after
    // splitting the first one on its comma.
    EXPECT_EQ(settings.Get("reader", ""), "ttyACM0");
    EXPECT_EQ(settings.GetList("reader"), (List{"ttyUSB0", "ttyUSB1", "ttyACM0"}));
    // Only the first '=' separates key from value; the second one belongs to the value.
    EXPECT_EQ(settings.Get("path", ""), "/opt/velm/share = data");
    // The comment line behind the byte-order mark is not taken as a key.
    EXPECT_FALSE(settings.Has("# VelmPlugin settings"));
    EXPECT_FALSE(settings.Has("missing"));
    EXPECT_EQ(settings.Get("missing", "fallback"), "fallback");
    EXPECT_EQ(settings.GetList("missing"), List{});
    // An empty value gives an empty list, not a list with one empty item.
    EXPECT_EQ(settings.GetList("empty"), List{});
}

TEST(Settings, ListsSplitOnSpacesAndCommas)
{
    // Commas, spaces and tabs all separate items and empty items are dropped: ",, a ,," gives only
    // "a", a quoted value is split like any other, and an empty repeat adds nothing.
    const std::pair<const char*, List> cases[] = {
        {"x = a", {"a"}},
        {"x = a,b , c\td", {"a", "b", "c", "d"}},
        {"x = ,, a ,,", {"a"}},
        {"x = \"a b\"", {"a", "b"}},
        {"x = a\nx =\nx = b", {"a", "b"}},
    };
    for (const auto& [text, expected] : cases) {
        Settings settings;
        // A null error pointer is accepted when the reason is not wanted.
        ASSERT_TRUE(settings.Parse(text, nullptr)) << text;
        EXPECT_EQ(settings.GetList("x"), expected) << text;
    }
}

TEST(Settings, IntegersFallBackWhenNotAWholeNumber)
{
    // The trimmed value must be a whole decimal number that fits in an int, or the fallback -1 is
    // returned: "12abc" and "1.5" have characters left over, and "99999999999" is too large for an
    // int.
    const std::pair<const char*, int> cases[] = {
        {"42", 42}, {"-7", -7}, {"  12  ", 12}, {"", -1}, {"x", -1}, {"12abc", -1}, {"1.5", -1}, {"99999999999", -1},
    };
    for (const auto& [value, expected] : cases) {
        Settings settings;
        ASSERT_TRUE(settings.Parse(std::string("n = ") + value, nullptr)) << value;
        EXPECT_EQ(settings.GetInt("n", -1), expected) << value;
    }
    Settings empty;
    // With the key absent, the fallback 5 comes back.
    EXPECT_EQ(empty.GetInt("n", 5), 5);
}

TEST(Settings, MalformedLinesAreNamedByNumber)
{
    const std::pair<std::string, const char*> cases[] = {
        {"port 9000", "line 1: expected 'key = value'"},
        {"# fine\n\n = value", "line 3: the key is empty"},
        {"ok = 1\nmy key = 2", "line 2: the key contains a space"},
        {"title = \"Front desk", "line 1: the quoted value has no closing quote"},
        {"title = \"", "line 1: the quoted value has no closing quote"},
        {"a = 1\n" + std::string(4097, 'x'), "line 2: longer than 4096 bytes"},
        {"a = " + std::string(4093, 'x'), "line 1: longer than 4096 bytes"},
    };
    for (const auto& [text, reason] : cases) {
        Settings settings;
        std::string error;
        EXPECT_FALSE(settings.Parse(text, &error)) << reason;
        EXPECT_EQ(error, reason);
        EXPECT_FALSE(settings.Has("a")) << "nothing of a bad file is kept";
        EXPECT_FALSE(settings.Has("ok")) << "nothing of a bad file is kept";
    }
}

TEST(Settings, ALineOfExactlyTheLimitIsRead)
{
    Settings settings;
    std::string error;
    // kMaxLineBytes - 4 plus the 4 bytes of "a = " gives a line of exactly kMaxLineBytes, which is
    // accepted, and the line after it is still read.
    std::string value(Settings::kMaxLineBytes - 4, 'v');
    ASSERT_TRUE(settings.Parse("a = " + value + "\nb = 2", &error)) << error;
    EXPECT_EQ(settings.Get("a", ""), value);
    EXPECT_EQ(settings.GetInt("b", 0), 2);
}

TEST(Settings, UnreadableFilesAreRefusedWithTheReason)
{
    TempFolder temp;
    // huge.conf is one byte over kMaxFileBytes; limit.conf is exactly kMaxFileBytes: the 6 bytes
    // of "a = 1\n" followed by newlines.
    test::WriteWholeFile(temp / "huge.conf", std::string(Settings::kMaxFileBytes + 1, '#'));
    test::WriteWholeFile(temp / "limit.conf", "a = 1\n" + std::string(Settings::kMaxFileBytes - 6, '\n'));
    const std::pair<std::string, const char*> cases[] = {
        {temp / "missing.conf", "No such file"},
        {temp.Path(), "not a regular file"},
        {temp / "huge.conf", "larger than 1 MiB"},
    };
    for (const auto& [path, reason] : cases) {
        Settings settings;
        std::string error;
        EXPECT_FALSE(settings.Load(path, &error)) << path;
        EXPECT_NE(error.find(reason), std::string::npos) << error;
        // Each reason also names the path it concerns.
        EXPECT_NE(error.find(path), std::string::npos) << error;
    }
    Settings settings;
    std::string error;
    EXPECT_TRUE(settings.Load(temp / "limit.conf", &error)) << error;
    EXPECT_EQ(settings.Get("a", ""), "1");
}

TEST(Settings, LoadingAgainReplacesTheEarlierValues)
{
    TempFolder temp;
    test::WriteWholeFile(temp / "first.conf", "a = 1\nshared = first\n");
    test::WriteWholeFile(temp / "second.conf", "b = 2\nshared = second\n");
    Settings settings;
    ASSERT_TRUE(settings.Load(temp / "first.conf", nullptr));
    ASSERT_TRUE(settings.Load(temp / "second.conf", nullptr));
    EXPECT_FALSE(settings.Has("a"));
    // shared holds only the second file's value, not both files' values.
    EXPECT_EQ(settings.GetList("shared"), List{"second"});

    EXPECT_FALSE(settings.Load(temp / "missing.conf", nullptr));
    // A load that fails on a missing file still clears the values from the last successful load.
    EXPECT_FALSE(settings.Has("b")) << "a failed load leaves nothing behind";
}

}  // namespace velm::platform
