/*
 * Checks that LogSafe escapes control characters, DEL, U+0085, U+2028, U+2029 and backslash.
 * Printable ASCII and other UTF-8 pass unchanged, and so does a multibyte sequence cut short at
 * the end. A null pointer yields an empty text, and the UTF-16 overload escapes the same
 * characters.
 */
#include "common/LogSafe.h"

#include <gtest/gtest.h>

namespace velm {
namespace {

TEST(LogSafe, ControlCharactersBecomeEscapesAndNothingElseChanges)
{
    const struct {
        const char* text;
        const char* logged;
    } rows[] = {
        {"/scans/page 1.jpg", "/scans/page 1.jpg"},
        {"{\"id\": 1}\n2026-01-01 00:00:00.000 [1] ID_Initialize() End, error: 0",
         "{\"id\": 1}\\n2026-01-01 00:00:00.000 [1] ID_Initialize() End, error: 0"},
        {"a\r\nb\tc", "a\\r\\nb\\tc"},
        {"\x1b[31mred\x7f", "\\x1B[31mred\\x7F"},
        {"back\\slash", "back\\\\slash"},
        {"next\xC2\x85line", "next\\x85line"},  // U+0085
        {"line\xE2\x80\xA8sep\xE2\x80\xA9", "line\\u2028sep\\u2029"},
        {"\xE8\xBA\xAB\xE4\xBB\xBD \xC2\xA9", "\xE8\xBA\xAB\xE4\xBB\xBD \xC2\xA9"},  // 身份 ©
        {"cut\xC2", "cut\xC2"},                                                      // a sequence cut short passes
        {"", ""},
    };
    for (const auto& row : rows)
        EXPECT_EQ(LogSafe(row.text), row.logged) << row.text;
    // The explicit length keeps the embedded NUL, which becomes \x00.
    EXPECT_EQ(LogSafe(std::string("nul\0in", 6)), "nul\\x00in");
    // The cast picks the char overload; null gives an empty string.
    EXPECT_EQ(LogSafe(static_cast<const char*>(nullptr)), "");
}

TEST(LogSafe, Utf16TextsAreEscapedAlike)
{
    EXPECT_EQ(LogSafe(u"a\nb\r\u0085\u2028\u8EAB\\"), u"a\\nb\\r\\x85\\u2028\u8EAB\\\\");
    EXPECT_EQ(LogSafe(std::u16string(u"plain")), u"plain");
    EXPECT_EQ(LogSafe(static_cast<const char16_t*>(nullptr)), u"");
}

}  // namespace
}  // namespace velm
