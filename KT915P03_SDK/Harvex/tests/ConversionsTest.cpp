/*
 * Tests the BCD and hex text conversions: how digits pack into bytes and come back, the lengths
 * and buffer sizes each one accepts, and that every refusal returns kBadArgument.
 */
#include "convert/Conversions.h"
#include "support/Codes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velm::harvex {

TEST(Conversions, DigitsToBcdAndBack)
{
    uint8_t packed[3];
    EXPECT_EQ(AsciiToBcd("123", 3, packed, 3), kOk);
    // Digits pack two to a byte, high nibble first, and unused nibbles are filled with F, so "123"
    // in 3 bytes becomes 12 3F FF.
    EXPECT_EQ(std::vector<uint8_t>(packed, packed + 3), (std::vector<uint8_t>{0x12, 0x3F, 0xFF}));
    char digits[8];
    EXPECT_EQ(BcdToAscii(packed, 3, digits, 8), kOk);
    EXPECT_EQ(std::string(digits), "123");
    const uint8_t ended[] = {0x45, 0xF0, 0x67};
    EXPECT_EQ(BcdToAscii(ended, 3, digits, 8), kOk);
    // Unpacking stops at the first F nibble, so the 67 after it is ignored.
    EXPECT_EQ(std::string(digits), "45");
}

TEST(Conversions, EveryErrorIsMinus8)
{
    uint8_t bytes[4] = {};
    char text[16];
    const uint8_t badHalf[] = {0x1A};
    const uint8_t twoDigits[] = {0x12};
    const int32_t results[] = {
        AsciiToBcd("12a", 3, bytes, 4),   AsciiToBcd(nullptr, 3, bytes, 4),  AsciiToBcd("1234", -1, bytes, 4),
        AsciiToBcd("12345", 5, bytes, 2), AsciiToBcd("12", 2, nullptr, 4),   AsciiToBcd("12", 2, bytes, -1),
        BcdToAscii(badHalf, 1, text, 16), BcdToAscii(twoDigits, 1, text, 1), AsciiToHex("abc", 3, bytes),
        AsciiToHex("zz", 2, bytes),       AsciiToHex("", 0, bytes),          HexToAscii(bytes, 0, 0, text),
        HexToAscii(bytes, 1, 2, text),    HexToAscii(nullptr, 1, 0, text),   HexToAscii(bytes, 1, 0, nullptr),
    };
    for (size_t i = 0; i < sizeof(results) / sizeof(results[0]); ++i)
        EXPECT_EQ(results[i], kBadArgument) << "case " << i;
}

TEST(Conversions, HexTextBothWays)
{
    const uint8_t bytes[] = {0xAB, 0x01};
    char text[8];
    // The result 5 counts 4 digits and the closing zero; a third argument of 0 gives lower case, 1
    // gives upper case, and 2 is refused.
    EXPECT_EQ(HexToAscii(bytes, 2, 0, text), 5);
    EXPECT_EQ(std::string(text), "ab01");
    EXPECT_EQ(HexToAscii(bytes, 2, 1, text), 5);
    EXPECT_EQ(std::string(text), "AB01");
    uint8_t back[2];
    // Hex digits are read in either case, and the result is the number of bytes written.
    EXPECT_EQ(AsciiToHex("aB01", 4, back), 2);
    EXPECT_EQ(back[0], 0xAB);
    EXPECT_EQ(back[1], 0x01);
}

TEST(Conversions, HexTextOfAtMost4000Digits)
{
    std::string digits(4000, '7');
    std::vector<uint8_t> bytes(2001, 0);
    EXPECT_EQ(AsciiToHex(digits.c_str(), 4000, bytes.data()), 2000);
    EXPECT_EQ(bytes[1999], 0x77);
    EXPECT_EQ(bytes[2000], 0x00);
    digits += "77";
    // 4000 digits, or 2000 bytes, is the most accepted, and bytes[2000] stays 0; 4002 digits are
    // refused.
    EXPECT_EQ(AsciiToHex(digits.c_str(), 4002, bytes.data()), kBadArgument);
}

}  // namespace velm::harvex
