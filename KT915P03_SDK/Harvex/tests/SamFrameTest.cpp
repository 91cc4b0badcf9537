// The SAM's frames and the read's header, with frames written out as GA 467
// lays them: what is taken, and every length that is refused.
#include "idcard/IdCardText.h"
#include "idcard/SamFrame.h"

#include <gtest/gtest.h>

#include <string>

namespace velm::harvex {
namespace {

// Unlike HexBytes it takes no spaces; a trailing odd digit is dropped.
Bytes Hex(const std::string& text)
{
    Bytes bytes;
    for (size_t i = 0; i + 1 < text.size(); i += 2)
        bytes.push_back(static_cast<uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
    return bytes;
}

// A read's data: the lengths as given, then the parts as long as given.
Bytes ReadData(std::initializer_list<size_t> lengths, std::initializer_list<size_t> parts)
{
    Bytes data;
    // Each length is written as two bytes, high byte first: 1024 becomes 04 00.
    for (size_t length : lengths) {
        data.push_back(static_cast<uint8_t>(length >> 8));
        data.push_back(static_cast<uint8_t>(length));
    }
    // Part n is filled with byte n, so a check can tell which part landed where: text 01s, photo
    // 02s, fingerprint 03s.
    uint8_t fill = 1;
    for (size_t part : parts)
        data.insert(data.end(), part, fill++);
    return data;
}

}  // namespace

TEST(SamFrame, TakesTheFramesOfGa467)
{
    // In the first frame the 0014 after the preamble counts the bytes that follow it: three status
    // bytes, 16 data bytes and the check byte, 20 in all.
    SamAnswer answer;
    // The SAM's identifier 01.02-3-4-5 with its check byte.
    ASSERT_TRUE(ParseSamAnswer(Hex("aaaaaa96690014000090"
                                   "01000200030000000400000005000000"
                                   "85"),
                               &answer));
    // The third status byte, 90, is taken as sw3.
    EXPECT_EQ(answer.sw3, kSamWithData);
    EXPECT_EQ(answer.data, Hex("01000200030000000400000005000000"));
    // Success without data: the card has no additional address.
    ASSERT_TRUE(ParseSamAnswer(Hex("aaaaaa96690004000091"
                                   "95"),
                               &answer));
    // Here 0004 covers only the three status bytes and the check byte, so the data is empty.
    EXPECT_EQ(answer.sw3, kSamWithoutData);
    EXPECT_TRUE(answer.data.empty());
    // The check byte is carried, not verified.
    EXPECT_TRUE(ParseSamAnswer(Hex("aaaaaa96690004000091"
                                   "00"),
                               &answer));
}

TEST(SamFrame, RefusesFramesThatAreNotWhatTheyClaim)
{
    // Each frame is refused for the reason beside it; the 0003 frame shows that four, status plus
    // check, is the shortest length taken.
    const char* refused[] = {
        "",
        "aaaaaa9669",                // no length
        "aaaaaa96690004000091",      // one byte short of its length
        "aaaaaa9669000400009195ff",  // one byte over
        "aaaaaa9569000400009195",    // preamble
        "9000",                      // the reader's own answer
        "aaaaaa96690004010091"
        "95",  // SW1 not 00
        "aaaaaa96690004000191"
        "95",  // SW2 not 00
        "aaaaaa9669ffff000090"
        "01",                    // a length far beyond the frame
        "aaaaaa96690003000090",  // a length too short for status and check
    };
    for (const char* frame : refused) {
        SamAnswer answer;
        EXPECT_FALSE(ParseSamAnswer(Hex(frame), &answer)) << frame;
    }
}

TEST(SamFrame, ReadHeadersAreBoundToWhatACardHolds)
{
    IdCardParts parts;
    // Without fingerprints the header holds two lengths, text 256 and photo 1024, and the parts
    // follow.
    ASSERT_TRUE(ParseIdCardRead(ReadData({256, 1024}, {256, 1024}), false, &parts));
    EXPECT_EQ(parts.text, Bytes(256, 1));
    EXPECT_EQ(parts.photo, Bytes(1024, 2));
    EXPECT_TRUE(parts.fingerprint.empty());
    ASSERT_TRUE(ParseIdCardRead(ReadData({256, 1024, 1024}, {256, 1024, 1024}), true, &parts));
    EXPECT_EQ(parts.fingerprint, Bytes(1024, 3));
    // A zero fingerprint length is taken even when fingerprints are asked for, and gives an empty
    // fingerprint.
    ASSERT_TRUE(ParseIdCardRead(ReadData({256, 1024, 0}, {256, 1024}), true, &parts));
    EXPECT_TRUE(parts.fingerprint.empty());

    struct Case {
        const char* what;
        Bytes data;
        bool withFingerprint;
    };
    // Lengths are refused below the bytes sent as well as above: the photo case gives 0x0200, 512,
    // against 1024 bytes sent.
    const Case refused[] = {
        {"text length over the block", ReadData({0x0F00, 1024}, {256, 1024}), false},
        {"photo length 65535", ReadData({256, 0xFFFF}, {256, 1024}), false},
        {"photo length short of the photo", ReadData({256, 0x0200}, {256, 1024}), false},
        {"fingerprint length 0x7000", ReadData({256, 1024, 0x7000}, {256, 1024, 1024}), true},
        {"fingerprints announced, none sent", ReadData({256, 1024, 1024}, {256, 1024}), true},
        {"fingerprints sent, none announced", ReadData({256, 1024, 0}, {256, 1024, 1024}), true},
        {"parts cut short", ReadData({256, 1024}, {256, 1000}), false},
        {"more than the parts", ReadData({256, 1024}, {256, 1024, 1}), false},
        {"no header", Bytes{0x01}, false},
        {"a header of two lengths where three belong", ReadData({256, 1024}, {256, 1024}), true},
    };
    // One parts object is reused across the cases; only the result is checked.
    for (const Case& c : refused)
        EXPECT_FALSE(ParseIdCardRead(c.data, c.withFingerprint, &parts)) << c.what;
}

TEST(IdCardText, FieldsInCodePage936WithoutTheirPadding)
{
    // A 256-byte block of zeros into which fields are written as UTF-16, low byte first.
    Bytes text(256, 0);
    auto put = [&](size_t offset, std::u16string value) {
        for (size_t i = 0; i < value.size(); ++i) {
            text[offset + 2 * i] = static_cast<uint8_t>(value[i] & 0xFF);
            text[offset + 2 * i + 1] = static_cast<uint8_t>(value[i] >> 8);
        }
    };
    put(0, u"欧阳三丰           ");
    put(52, u"  ");
    // The name comes back as CP936 with its trailing spaces cut: four characters, eight bytes.
    EXPECT_EQ(FieldText(text, IdField::kName), "\xc5\xb7\xd1\xf4\xc8\xfd\xb7\xe1");
    EXPECT_EQ(FieldText(text, IdField::kAddress), "") << "spaces only";
    EXPECT_EQ(FieldText(text, IdField::kNumber), "") << "a block never read: zeros";
    // Asked for more than the two bytes hold, the missing bytes count as zeros, so only "A"
    // remains.
    EXPECT_EQ(Ucs2ToText(Bytes{0x41, 0x00}, 0, 3), "A") << "past the bytes: zeros";

    struct Nation {
        const char* code;
        std::string name;
    };
    // Codes outside the table, such as "00" and "xy", get the same name as each other, and "97"
    // gets an empty one.
    const Nation nations[] = {
        {"01", "\xBA\xBA"},
        {"56", "\xbb\xf9\xc5\xb5"},
        {"00", "\xce\xb4\xd6\xaa"},
        {"xy", "\xce\xb4\xd6\xaa"},
        {"58", "\xF8\xDC\xBC\xD2\xC8\xCB"},
        {"97", ""},
        {"29", "\xbf\xc2\xb6\xfb\xbf\xcb\xd7\xce"},
    };
    for (const Nation& n : nations)
        EXPECT_EQ(NationName(n.code), n.name) << n.code;
    std::string sex;
    // SexName reports an unknown code by returning false.
    EXPECT_TRUE(SexName("2", &sex));
    EXPECT_EQ(sex, "\xC5\xAE");
    EXPECT_FALSE(SexName("9", &sex));
}

}  // namespace velm::harvex
