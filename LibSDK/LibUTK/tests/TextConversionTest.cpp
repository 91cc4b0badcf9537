#include "TextConversion.h"
#include "UtkTestSupport.h"
#include "common/LibUTK.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

using velm::utk::test::ReadWholeFile;
using velm::utk::test::TempFolder;
using velm::utk::test::WriteWholeFile;

// Takes ownership of a UTK block and copies it into a string.
template <class Char>
std::basic_string<Char> Take(Char* block)
{
    EXPECT_NE(block, nullptr);
    if (block == nullptr)
        return {};
    std::basic_string<Char> text(block);
    UTK_Free(block);
    return text;
}

std::string Hex(const std::u16string& text)
{
    std::string out;
    char unit[8];
    for (char16_t c : text) {
        std::snprintf(unit, sizeof unit, "%04X ", static_cast<unsigned>(c));
        out += unit;
    }
    return out;
}

struct Utf8Case {
    std::string utf8;
    std::u16string utf16;
};

TEST(TextConversion, Utf8ToUtf16ReplacesEachBadSequenceOnce)
{
    const Utf8Case cases[] = {
        {"A b~", u"A b~"},
        {"\xE4\xB8\xAD\xE6\x96\x87", u"中文"},
        {"\xF0\x9F\x98\x80!", u"\xD83D\xDE00!"},  // 4-byte form becomes a surrogate pair
        {"\xF4\x8F\xBF\xBF", u"\xDBFF\xDFFF"},    // U+10FFFF, the last one
        {"a\xFF"
         "b",
         u"a\xFFFD"
         "b"},
        {"\xC3", u"\xFFFD"},        // cut short at the end
        {"\xE4\xB8z", u"\xFFFDz"},  // cut short: one U+FFFD for both bytes
        {"\xF0\x9F\x98", u"\xFFFD"},
        {"\xC0\xAF", u"\xFFFD\xFFFD"},                      // overlong
        {"\xE0\x80\xAF", u"\xFFFD\xFFFD\xFFFD"},            // overlong
        {"\xED\xA0\x80", u"\xFFFD\xFFFD\xFFFD"},            // an encoded surrogate
        {"\xF4\x90\x80\x80", u"\xFFFD\xFFFD\xFFFD\xFFFD"},  // past U+10FFFF
        {"\x80\xBF", u"\xFFFD\xFFFD"},                      // stray continuation bytes
    };
    for (const Utf8Case& c : cases) {
        SCOPED_TRACE(Hex(c.utf16));
        EXPECT_EQ(Take(UTK_UTF8_To_UNICODE(c.utf8.c_str())), c.utf16);
        EXPECT_EQ(Take(UTK_ANSI_To_UNICODE(c.utf8.c_str())), c.utf16);  // ANSI is UTF-8 here
    }
}

TEST(TextConversion, Utf16ToUtf8ReplacesLoneSurrogates)
{
    const Utf8Case cases[] = {
        {"A b~", u"A b~"},
        {"\xE4\xB8\xAD\xE6\x96\x87", u"中文"},
        {"\xC3\xA9\xE2\x82\xAC", u"é€"},
        {"\xF0\x9F\x98\x80", u"\xD83D\xDE00"},
        {"a\xEF\xBF\xBD"
         "b",
         u"a\xD800"
         "b"},                                          // lone high surrogate
        {"a\xEF\xBF\xBD", u"a\xDC00"},                  // lone low surrogate
        {"\xEF\xBF\xBD", u"\xD83D"},                    // high surrogate at the end
        {"\xEF\xBF\xBD\xEF\xBF\xBD", u"\xDE00\xD83D"},  // pair in the wrong order
    };
    for (const Utf8Case& c : cases) {
        SCOPED_TRACE(Hex(c.utf16));
        EXPECT_EQ(Take(UTK_UNICODE_To_UTF8(c.utf16.c_str())), c.utf8);
        EXPECT_EQ(Take(UTK_UNICODE_To_ANSI(c.utf16.c_str())), c.utf8);
    }
}

TEST(TextConversion, NullInNullOut)
{
    EXPECT_EQ(UTK_UTF8_To_UNICODE(nullptr), nullptr);
    EXPECT_EQ(UTK_ANSI_To_UNICODE(nullptr), nullptr);
    EXPECT_EQ(UTK_UNICODE_To_UTF8(nullptr), nullptr);
    EXPECT_EQ(UTK_UNICODE_To_ANSI(nullptr), nullptr);
    EXPECT_EQ(UTK_GBK_To_UNICODE(nullptr), nullptr);
    EXPECT_EQ(UTK_UNICODE_To_GBK(nullptr), nullptr);
    EXPECT_EQ(Take(UTK_UTF8_To_UNICODE("")), u"");
}

TEST(TextConversion, UnicodeToGbk)
{
    const Utf8Case cases[] = {
        // utf8 holds the GBK bytes here
        {"\xD6\xD0\xCE\xC4", u"中文"},
        {"A\x80", u"A€"},            // CP936's one-byte euro
        {"\xA6\xD9", u"\xFE10"},     // only GB18030 has it, in two bytes
        {"?", u"\x20AD"},            // GB18030 needs four bytes: no GBK form
        {"x?y", u"x\xD83D\xDE00y"},  // an emoji is one '?'
        {"?", u"\xD800"},            // lone surrogate
    };
    for (const Utf8Case& c : cases) {
        SCOPED_TRACE(Hex(c.utf16));
        EXPECT_EQ(Take(UTK_UNICODE_To_GBK(c.utf16.c_str())), c.utf8);
    }
}

TEST(TextConversion, GbkToUnicode)
{
    const Utf8Case cases[] = {
        {"\xD6\xD0\xCE\xC4", u"中文"},
        {"A\x80", u"A€"},
        {"\xA6\xD9", u"\xFE10"},
        {"a\xFF"
         "b",
         u"a\xFFFD"
         "b"},
        {"\xD6", u"\xFFFD"},  // lead byte cut off at the end
        {"\x81\x30\x81\x30",
         u"\xFFFD"
         "0\xFFFD"
         "0"},  // GB18030 four-byte forms are not GBK
    };
    for (const Utf8Case& c : cases) {
        SCOPED_TRACE(Hex(c.utf16));
        EXPECT_EQ(Take(UTK_GBK_To_UNICODE(c.utf8.c_str())), c.utf16);
    }
}

TEST(TextConversion, GbkRoundTripAgreesWithPython)
{
    const std::u16string text = u"身份证读卡器：张三，男，汉族，1990年1月1日，北京市东城区";
    const std::string gbk = Take(UTK_UNICODE_To_GBK(text.c_str()));
    EXPECT_EQ(Take(UTK_GBK_To_UNICODE(gbk.c_str())), text);

    // An independent decoder reads the same text from our bytes.
    TempFolder dir;
    WriteWholeFile(dir / "in.gbk", gbk);
    const std::string command =
        "/usr/bin/python3 -c \"import sys; open(sys.argv[2], 'wb').write("
        "open(sys.argv[1], 'rb').read().decode('gbk').encode('utf-8'))\" " +
        dir / "in.gbk" + " " + dir / "out.utf8";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(ReadWholeFile(dir / "out.utf8"), Take(UTK_UNICODE_To_UTF8(text.c_str())));
}


// Clean UTF-8 is appended as it stands, anything else as the decoder mends
// it: a byte beyond ASCII at every place of texts of every length up to
// past two of the eight-byte blocks the check reads.
TEST(TextConversion, AppendCleanUtf8FindsEveryByteBeyondAscii)
{
    using velm::utk::TextConversion;
    const std::string strangers[] = {"\xC3\xA9", "\x80", "\xFF", "\xE4\xB8"};
    for (size_t length = 0; length <= 20; ++length) {
        for (size_t at = 0; at <= length; ++at) {
            for (const std::string& stranger : strangers) {
                std::string text(length, 'a');
                for (size_t i = 0; i < length; ++i)
                    text[i] = static_cast<char>('a' + i % 26);
                text.insert(at, stranger);
                std::string out = "kept ";
                TextConversion::AppendCleanUtf8(out, text);
                std::string expected = "kept ";
                TextConversion::AppendUtf16AsUtf8(expected, TextConversion::Utf8ToUtf16(text));
                EXPECT_EQ(out, expected) << "length " << length << " at " << at;
            }
            std::string plain(length, 'q');
            std::string out;
            TextConversion::AppendCleanUtf8(out, plain);
            EXPECT_EQ(out, plain);
        }
    }
}

}  // namespace
