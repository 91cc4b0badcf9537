// The parsers of what cards and the reader answer.
#include "cards/BankCard.h"
#include "cards/MagStripe.h"
#include "cards/MifareClassic.h"
#include "cards/NationCodes.h"
#include "cards/SocialSecurityCard.h"
#include "protocol/Hex.h"

#include <gtest/gtest.h>

namespace velm::tandrix {
namespace {

// Lets a case spell a value as readable ASCII: "W" becomes "57".
std::string HexOf(std::string_view text)
{
    return EncodeHex(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

TEST(SocialSecurityRecords, StoreTheFieldTheirTagNames)
{
    // Each answer is "00", a tag byte, a length byte, the value and "9000". The field decides the
    // stored form: tag 0B keeps the digits "01", while tag 0A turns byte 31 into "1".
    struct Case {
        std::string answer;
        SscField field;
        std::u16string text;
    } cases[] = {
        {"000B01019000", SscField::kNation, u"01"},
        {"000C06310115FFFFFF9000", SscField::kBirthplace, u"310115"},
        {"000C06FFFFFF3101159000", SscField::kBirthplace, u"310115"},
        {"000D04199001019000", SscField::kBirthDate, u"19900101"},
        {"000504202001019000", SscField::kIssueDate, u"20200101"},
        // Code page 936 on the card, cut at the first zero byte.
        {"000908D5C5CEB0000000009000", SscField::kName, u"张伟"},
        {"000A01319000", SscField::kSex, u"1"},
        {"0001"
         "10"
         "310000D15600000501A1B2C3D4E5F600"
         "9000",
         SscField::kIdentificationCode, u"000501A1B2C3D4E5"},
        {"0004"
         "0B"
         "D156000005"
         "310000000001"
         "9000",
         SscField::kSerialNumber, u"310000000001"},
        {"0008"
         "12" +
             HexOf("310115199001011234") + "9000",
         SscField::kSocialSecurityNumber, u"310115199001011234"},
    };
    // A fresh store per case means a filled field can only have come from that case's answer.
    for (const Case& c : cases) {
        SscStore store;
        EXPECT_TRUE(StoreSscRecordAnswer(c.answer, &store)) << c.answer;
        EXPECT_EQ(store.Field(c.field), c.text) << c.answer;
    }
}

TEST(SocialSecurityRecords, StoreNothingFromAnswersTooShortOrUnknown)
{
    // Each answer fails on one point: no record, an unknown tag, a short value, a bad length or
    // plain truncation.
    const char* answers[] = {
        "006C10",              // a status answer is no record
        "000E01019000",        // no field for tag 0E
        "000001019000",        // nor for tag 00
        "000D041990019000",    // value shorter than its length says
        "000104A1B2C3D49000",  // tag 01 is read at positions a short value does not reach
        "000BZZ019000",        // length not hexadecimal
        "000B",
        "",
    };
    for (const char* answer : answers) {
        SscStore store;
        EXPECT_FALSE(StoreSscRecordAnswer(answer, &store)) << answer;
        // A rejected answer must leave every field empty, not just the one its tag names.
        for (const auto& field : store.fields)
            EXPECT_TRUE(field.empty()) << answer;
    }
}

TEST(BankCardParsing, FindsTheApplicationIdentifier)
{
    // The first answer nests tag 4F (eight bytes) inside template 61. An error status, zeros, or
    // the identifier's bytes without their 4F tag all fall back to kDefaultApplicationId.
    struct Case {
        std::string answer;
        std::string aid;
    } cases[] = {
        {"0070"
         "18"
         "61"
         "16"
         "4F08A000000333010102"
         "500A" +
             HexOf("UnionPay C") + "9000",
         "A000000333010102"},
        {"006A83", std::string(kDefaultApplicationId)},
        {"0000000000000000000000009000", std::string(kDefaultApplicationId)},
        {"00000000000000000000A0000003339000", std::string(kDefaultApplicationId)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ApplicationIdOf(c.answer), c.aid) << c.answer;
}

TEST(BankCardParsing, ReadsTrackTwoByItsTagNotByItsDigits)
{
    // Account digits run to the separator "D", and the four digits after it are the expiry,
    // "2512".
    const std::string track = "6222021234567890123D25121010000000000F";
    ASSERT_EQ(track.size(), 38u);  // length byte 13: nineteen bytes
    // The holder's name before the track holds the byte 57 ("W").
    std::string name = "5F2008" + HexOf("WANG/WEI");
    std::string record = name + "5713" + track;
    // The length byte is the record's byte count: 22 + 4 + 38 = 64 characters, 32 bytes, "20".
    std::string answer =
        "0070" + EncodeHex(std::vector<uint8_t>{uint8_t(record.size() / 2)}.data(), 1) + record + "9000";
    std::string account, expiry;
    ASSERT_TRUE(ParseTrack2(answer, &account, &expiry));
    EXPECT_EQ(account, "6222021234567890123");
    EXPECT_EQ(expiry, "2512");

    // Each broken answer leaves out one piece the parser needs, down to an answer of two
    // characters.
    const char* broken[] = {
        "00700A5F2008574E4720574549009000",  // no track at all
        "0070055714622202129000",            // track longer than the record
        "007008570662220212345F9000",        // no separator
        "0070055703622D259000",              // expiry cut short
        "00",
    };
    for (const char* bad : broken)
        EXPECT_FALSE(ParseTrack2(bad, &account, &expiry)) << bad;
}

TEST(MagStripeParsing, FindsTheCardNumberOnEachTrack)
{
    // Each body starts with "00"; track 1 is ASCII with "^" separators, tracks 2 and 3 carry
    // digits with "D".
    struct Case {
        std::string body;
        int track;
        std::string number;
    } cases[] = {
        {"006222021234567890123D2512101F", 2, "6222021234567890123"},
        {"00" + HexOf("B6222021234567890123^ZHANG/WEI^2512101"), 1, "6222021234567890123"},
        {"00996222021234567890123D1234", 3, "996222021234567890123"},
        {"01", 2, ""},
        {"00ZZ", 1, ""},
    };
    // A body led by "01" or holding non-hex text yields an empty number.
    for (const Case& c : cases)
        EXPECT_EQ(CardNumberOfTrack(c.body, c.track), c.number) << c.body;
}

TEST(MifareValues, ValueTextIsFilledAndCutToEightDigits)
{
    // The result is always eight characters, zero-filled; the second argument caps how many input
    // characters are kept, so 2 keeps only "AB".
    EXPECT_EQ(ValueDigits("64", 8), "64000000");
    EXPECT_EQ(ValueDigits("123456789", 20), "12345678");
    EXPECT_EQ(ValueDigits("ABCDEF", 2), "AB000000");
}

TEST(NationCodes, NamesEveryCodeAndCallsTheRestOther)
{
    struct Case {
        int code;
        std::u16string name;
    } cases[] = {
        {1, u"汉"},      {2, u"蒙古"},  {43, u"乌孜别克"},           {56, u"基诺"},
        {59, u"穿青人"}, {97, u"其他"}, {98, u"外国血统中国籍人士"}, {57, u"其他"},
        {0, u"其他"},    {99, u"其他"},
    };
    // The cases cover both ends of 1..56, the extra codes 59, 97 and 98, and the gaps 0, 57 and
    // 99, which fall to the catch-all name.
    for (const Case& c : cases)
        EXPECT_EQ(NationName(c.code), c.name) << c.code;
}

}  // namespace
}  // namespace velm::tandrix
