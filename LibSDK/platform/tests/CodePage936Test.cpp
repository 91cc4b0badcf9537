#include "platform/CodePage936.h"

#include <gtest/gtest.h>

namespace velm::platform {

TEST(CodePage936, SpellsTextAsTheReaderSdkDoes)
{
    struct Case {
        std::u16string text;
        std::string bytes;
    };
    const Case cases[] = {
        {u"", ""},
        {u"ID 12", "ID 12"},
        {u"汉", "\xBA\xBA"},
        {u"张伟", "\xD5\xC5\xCE\xB0"},
        {u"镕", "\xE9\x46"},      // GBK only: not in GB2312
        {u"喆", "\x86\xB4"},      // GBK only
        {u"€", "\x80"},           // code page 936's one-byte euro
        {u"\xFE10", "\xA6\xD9"},  // CP936 has none: GB18030's two bytes
        {u"\x20AD", "?"},         // only a four-byte GB18030 form
        {u"\xD83D\xDE00", "??"},  // beyond the basic plane: each unit
        {u"a\xDC00"
         "b",
         "a?b"},  // a lone surrogate
        {std::u16string(u"x\0y", 3), std::string("x\0y", 3)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ToCodePage936(c.text), c.bytes) << c.bytes;
}

TEST(CodePage936, NeverMoreThanTwoBytesAUnit)
{
    // Every unit of the basic plane, in one text: the bound the reader's
    // field buffers are sized by.
    std::u16string all;
    for (char32_t unit = 1; unit <= 0xFFFF; ++unit)
        all.push_back(static_cast<char16_t>(unit));
    EXPECT_LE(ToCodePage936(all).size(), all.size() * 2);
}

}  // namespace velm::platform
