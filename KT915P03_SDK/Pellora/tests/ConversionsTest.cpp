// Pellora's conversions and nationality names, with the codes its callers
// rely on.
#include "cards/SocialSecurityCard.h"
#include "convert/Conversions.h"

#include "platform/CodePage936.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velm::pellora::test {
namespace {

using Bytes = std::vector<uint8_t>;

// Each case gives the digits, how many to read, the output size and the expected code; the first
// size bytes are compared only on success.
TEST(PelloraConversions, AsciiToBcd)
{
    // The odd count "123" into 3 bytes is closed with F and padded with FF. A non-digit gives
    // -101, a size too small gives -102, a negative count gives -12, and a negative size gives
    // -14.
    const struct {
        const char* digits;
        int32_t count;
        int32_t size;
        int32_t result;
        Bytes output;
    } cases[] = {
        {"123", 3, 3, 0, {0x12, 0x3F, 0xFF}},
        {"1234", 4, 2, 0, {0x12, 0x34}},
        {"12a", 3, 3, -101, {}},
        {"123", 3, 1, -102, {}},
        {"123", -1, 3, -12, {}},
        {"123", 3, -1, -14, {}},
    };
    for (const auto& c : cases) {
        Bytes output(3, 0);
        EXPECT_EQ(AsciiToBcd(c.digits, c.count, output.data(), c.size), c.result) << c.digits << " " << c.size;
        if (c.result == 0) {
            EXPECT_EQ(Bytes(output.begin(), output.begin() + c.size), c.output) << c.digits;
        }
    }
    uint8_t one = 0;
    // A null input gives -11, and a null output gives -13.
    EXPECT_EQ(AsciiToBcd(nullptr, 1, &one, 1), -11);
    EXPECT_EQ(AsciiToBcd("1", 1, nullptr, 1), -13);
}

TEST(PelloraConversions, BcdToAscii)
{
    char text[8];
    // F nibbles are dropped, so 20 19 01 FF reads as "201901".
    const uint8_t date[] = {0x20, 0x19, 0x01, 0xFF};
    EXPECT_EQ(BcdToAscii(date, 4, text, 8), 0);
    EXPECT_EQ(std::string(text), "201901");
    const uint8_t odd[] = {0x12, 0x3F};
    EXPECT_EQ(BcdToAscii(odd, 2, text, 8), 0);
    EXPECT_EQ(std::string(text), "123");
    const uint8_t bad[] = {0x1A};
    // The nibble A is not a digit. A size of 3 cannot hold six digits and the terminator.
    EXPECT_EQ(BcdToAscii(bad, 1, text, 8), -101);
    EXPECT_EQ(BcdToAscii(date, 4, text, 3), -102);
}

TEST(PelloraConversions, HexBothWays)
{
    const uint8_t bytes[] = {0xAB, 0x01};
    char text[8] = {};
    // Two bytes give 5, the four characters plus one. Mode 0 writes lowercase, 1 uppercase, 2 is
    // refused, and a count of 0 gives -12.
    EXPECT_EQ(HexToAscii(bytes, 2, 0, text), 5);
    EXPECT_EQ(std::string(text), "ab01");
    EXPECT_EQ(HexToAscii(bytes, 2, 1, text), 5);
    EXPECT_EQ(std::string(text), "AB01");
    EXPECT_EQ(HexToAscii(bytes, 2, 2, text), -13);
    EXPECT_EQ(HexToAscii(bytes, 0, 0, text), -12);
    uint8_t output[kMaxHexBytes] = {};
    // Returns the byte count. Odd-length text gives -12, a non-hex pair gives -101, and text
    // beyond kMaxHexBytes bytes gives -12.
    EXPECT_EQ(AsciiToHex("aB01", 4, output), 2);
    EXPECT_EQ(output[0], 0xAB);
    EXPECT_EQ(AsciiToHex("AB0", 3, output), -12);
    EXPECT_EQ(AsciiToHex("ZZ", 2, output), -101);
    const std::string longest(2 * kMaxHexBytes, 'F');
    EXPECT_EQ(AsciiToHex(longest.c_str(), 2 * kMaxHexBytes, output), kMaxHexBytes);
    EXPECT_EQ(AsciiToHex((longest + "FF").c_str(), 2 * kMaxHexBytes + 2, output), -12);
}

TEST(PelloraNationalities, NamesByNumber)
{
    // Numbers 1 to 56 have names; 0 and 57 give empty text.
    EXPECT_EQ(NationalityName(1), platform::ToCodePage936(u"汉族"));
    EXPECT_EQ(NationalityName(9), platform::ToCodePage936(u"满族"));
    EXPECT_EQ(NationalityName(56), platform::ToCodePage936(u"土族"));
    EXPECT_EQ(std::string(NationalityName(0)), "");
    EXPECT_EQ(std::string(NationalityName(57)), "");
}

}  // namespace
}  // namespace velm::pellora::test
