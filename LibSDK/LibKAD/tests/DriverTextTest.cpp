// The drivers' card texts read into records: separators, fields that are
// missing or not ended, texts that fill their buffer without a zero.
#include "KadTestSupport.h"

#include "readers/DriverText.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>

namespace velm::kad::test {
namespace {

// NthField returns the index-th field split at the separator. An index past the last field gives
// an empty field. An unended last field runs to the end of the text, and empty fields still count,
// so "||x" has "x" at index 2.
TEST(DriverText, FieldsCutAtTheirSeparator)
{
    const struct {
        std::u16string text;
        size_t index;
        std::u16string field;
    } cases[] = {
        {u"a|b|c|", 0, u"a"}, {u"a|b|c|", 2, u"c"}, {u"a|b|c|", 3, u""}, {u"a|b|c|", 9, u""},
        {u"a|b|c", 2, u"c"},  // the last field not ended: it ends with the text
        {u"abc", 0, u"abc"},  {u"abc", 1, u""},     {u"", 0, u""},       {u"||x", 2, u"x"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(std::u16string(NthField(c.text, u'|', c.index)), c.field) << Utf8(c.text) << " " << c.index;
}

// BoundedText stops at the first zero or after the given length, whichever comes first. It works
// for both char and char16_t, and a length of 0 gives an empty text.
TEST(DriverText, ScansStopAtTheEndOfTheBuffer)
{
    const char bytes[4] = {'a', 'b', 'c', 'd'};  // no zero
    EXPECT_EQ(BoundedText(bytes, sizeof bytes), "abcd");
    EXPECT_EQ(BoundedText("ab\0cd", 5), "ab");
    const char16_t units[3] = {u'x', u'y', u'z'};
    EXPECT_EQ(BoundedText(units, 3), u"xyz");
    EXPECT_EQ(BoundedText(units, 0), u"");
}

// StoreField keeps at most 63 units and then a zero. Worked example: 62 units plus a surrogate
// pair would need 64, so both halves of the pair are dropped and 62 are kept.
TEST(DriverText, FieldsKeepAtMost63CharactersAndNoHalfPair)
{
    Field field;
    StoreField(std::u16string(200, u'x'), field);
    EXPECT_EQ(FieldOf(field), std::u16string(63, u'x'));
    // A pair that would straddle the end is dropped whole.
    StoreField(std::u16string(62, u'x') + u"\U0001F600", field);
    EXPECT_EQ(FieldOf(field), std::u16string(62, u'x'));
    // Storing an empty text clears what was there before.
    StoreField(u"", field);
    EXPECT_EQ(FieldOf(field), u"");
}

// The mt ID text is read in field order: name, sex, nation, birth date, address, ID number,
// authority, issue date, valid until.
TEST(DriverText, MtTextsGoToTheirFields)
{
    kad_id_card card{};
    FillMtIdCard(u"李四|女|回|19851231|北京市|110101198512311234|东城分局|20150101|长期|", card);
    EXPECT_EQ(FieldOf(card.name), u"李四");
    EXPECT_EQ(FieldOf(card.nation), u"回");
    EXPECT_EQ(FieldOf(card.id_number), u"110101198512311234");
    EXPECT_EQ(FieldOf(card.valid_until), u"长期");
    kad_ssc_card ssc{};
    // Nine fields in order. card_type is not among them, so it stays empty.
    FillMtSocialSecurityCard(u"310000|SSN|NO|IC|张伟|3B6D|2.00|20200101|20300101|", ssc);
    EXPECT_EQ(FieldOf(ssc.serial_number), u"310000");
    EXPECT_EQ(FieldOf(ssc.social_security_number), u"SSN");
    EXPECT_EQ(FieldOf(ssc.card_number), u"NO");
    EXPECT_EQ(FieldOf(ssc.identification_code), u"IC");
    EXPECT_EQ(FieldOf(ssc.name), u"张伟");
    EXPECT_EQ(FieldOf(ssc.version), u"2.00");
    EXPECT_EQ(FieldOf(ssc.issue_date), u"20200101");
    EXPECT_EQ(FieldOf(ssc.valid_until), u"20300101");
    EXPECT_EQ(FieldOf(ssc.card_type), u"");
}

TEST(DriverText, XtRecordFieldsWithinTheirRoom)
{
    // The record is filled with non-zero units so that each scan can only stop at the end of its
    // room.
    auto record = std::make_unique<XtCardRecord>();
    std::fill(std::begin(record->name), std::end(record->name), u'N');  // no zero in its room
    std::u16string(u"女").copy(record->sex, 4);
    std::fill(std::begin(record->validUntil), std::end(record->validUntil), u'U');
    record->certificateType = u'Z';  // the next byte after valid-until: not part of it
    std::fill(std::begin(record->photo), std::end(record->photo), u'Q');
    kad_id_card card{};
    FillXtIdCard(*record, card);
    // The name's room has no zero, so all 32 units are taken and nothing is read past the room.
    EXPECT_EQ(FieldOf(card.name), std::u16string(32, u'N'));
    EXPECT_EQ(FieldOf(card.sex), u"女");
    // validUntil is cut to 63 units by the field limit, and the 'Z' that follows it never appears.
    EXPECT_EQ(FieldOf(card.valid_until), std::u16string(63, u'U'));
    EXPECT_EQ(XtPhotoText(*record).size(), 8192u);
    PhotoText photo;
    ASSERT_TRUE(PhotoFromUnits(XtPhotoText(*record), photo));
    // The 8192 photo units become 8192 bytes, each unit giving one byte here.
    EXPECT_EQ(std::string(photo.data, photo.length), std::string(8192, 'Q'));
    // PhotoFromUnits adds a zero after the last byte.
    EXPECT_EQ(photo.data[photo.length], '\0');
    photo.Reset();
}

TEST(DriverText, KtSingleTextOfAPermit)
{
    // The fields are split at ':'. Field 0 is the letter, field 9 the ID number, field 13 the
    // issue count and field 14 the last one.
    const std::u16string text =
        u"J:陈大文::男:1::H12345678:19800808:香港:820000198008080011:公安部:20190101:20240101:0003:QUJD:";
    const KtSingleText parsed = ParseKtSingleText(text);
    EXPECT_EQ(parsed.letter, u'J');
    kad_permit_card permit{};
    permit.region = 1;
    // The region preset to 1 is replaced by the one the ID number gives: 820000... gives 2.
    FillKtSinglePermit(parsed, permit);
    EXPECT_EQ(FieldOf(permit.name), u"陈大文");
    EXPECT_EQ(FieldOf(permit.sex), u"男");
    EXPECT_EQ(FieldOf(permit.pass_number), u"H12345678");
    EXPECT_EQ(FieldOf(permit.valid_until), u"20240101");
    // "0003" gives 3.
    EXPECT_EQ(permit.issue_count, 3);
    EXPECT_EQ(permit.region, 2);
    EXPECT_EQ(std::u16string(parsed.Field(14)), u"QUJD");

    // Fields missing at the end stay empty; the last one ends with the text.
    const KtSingleText shortText = ParseKtSingleText(u"A:王五::男::汉");
    kad_id_card card{};
    FillKtSingleIdCard(shortText, card);
    EXPECT_EQ(FieldOf(card.name), u"王五");
    EXPECT_EQ(FieldOf(card.nation), u"汉");
    EXPECT_EQ(FieldOf(card.birth_date), u"");
    EXPECT_TRUE(shortText.Field(14).empty());
    // An empty text has letter 0, and "A" has no field 1.
    EXPECT_EQ(ParseKtSingleText(u"").letter, 0);
    EXPECT_TRUE(ParseKtSingleText(u"A").Field(1).empty());
}

// IssueCount reads the leading decimal digits. A non-digit ends the number, an empty text or one
// led by a sign gives 0, and a value too large saturates at INT32_MAX.
TEST(DriverText, IssueCounts)
{
    EXPECT_EQ(IssueCount(u"12"), 12);
    EXPECT_EQ(IssueCount(u"7x9"), 7);
    EXPECT_EQ(IssueCount(u""), 0);
    EXPECT_EQ(IssueCount(u"-3"), 0);
    EXPECT_EQ(IssueCount(u"99999999999"), INT32_MAX);
    // Only the first 23 digits are read.
    EXPECT_EQ(IssueCount(std::u16string(23, u'0') + u"5"), 0);
    EXPECT_EQ(IssueCount(std::u16string(22, u'0') + u"5"), 5);
}

// An ID number starting 81, 82 or 83 gives region 1, 2 or 3. Any other start, a single "8" or an
// empty number leaves region 1.
TEST(DriverText, PermitRegionFromTheIdNumber)
{
    const struct {
        const char16_t* number;
        int32_t region;
    } cases[] = {{u"810000", 1}, {u"820000", 2}, {u"830000", 3}, {u"840000", 1}, {u"8", 1}, {u"", 1}};
    for (const auto& c : cases) {
        kad_permit_card card{};
        card.region = 1;
        // At most 63 units are copied. The zero-initialised card supplies the ending zero.
        std::u16string(c.number).copy(card.id_number, 63);
        SetPermitRegion(card);
        EXPECT_EQ(card.region, c.region) << Utf8(c.number);
    }
}

}  // namespace
}  // namespace velm::kad::test
