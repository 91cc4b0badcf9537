// The treatment records' dictionary and their exchange text, without a card.
#include "KT915P03_SDK.h"

#include "cards/ExchangeText.h"
#include "cards/HealthDictionary.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velm::pellora::test {
namespace {

const TreatmentDictionary& Hospital()
{
    return TreatmentDictionary::Of(TreatmentRecord::kHospital);
}
const TreatmentDictionary& Outpatient()
{
    return TreatmentDictionary::Of(TreatmentRecord::kOutpatient);
}

TEST(TreatmentDictionary, FieldsOffsetsAndParts)
{
    const struct {
        const TreatmentDictionary& dictionary;
        size_t entries, bytes, signature, textBytes;
    } cases[] = {
        {Hospital(), 149, 1893, 1639, KT_DC_HOSPITAL_TEXT_BYTES},
        {Outpatient(), 172, 3267, 3013, KT_DC_OUTPATIENT_TEXT_BYTES},
    };
    for (const auto& c : cases) {
        const std::vector<DictionaryField>& fields = c.dictionary.Fields();
        ASSERT_EQ(fields.size(), c.entries);
        EXPECT_EQ(c.dictionary.Bytes(), c.bytes);
        EXPECT_EQ(c.dictionary.SignatureOffset(), c.signature);
        EXPECT_EQ(c.dictionary.CertificateOffset(), c.signature + 64);
        EXPECT_EQ(MaxTextBytes(c.dictionary), c.textBytes);
        size_t parts = 0;
        for (size_t i = 0; i < 5; ++i)
            parts += c.dictionary.PartBytes()[i];
        EXPECT_EQ(parts, c.bytes - 32);  // version 1: the certificate cut short
        size_t largest = 0;
        for (const DictionaryField& field : fields)
            largest = std::max(largest, field.type == FieldType::kText ? field.length : 2 * field.length);
        EXPECT_EQ(largest, size_t{KT_DC_FIELD_TEXT_BYTES});
    }
    // Named fields where the record lists them.
    EXPECT_EQ(Hospital().Fields()[2].name, "入院日期");
    EXPECT_EQ(Hospital().Fields()[2].offset, 80u);
    EXPECT_EQ(Hospital().Fields()[9].name, "住院患者血清学检查项目代码1");
    EXPECT_EQ(Hospital().Fields()[56].name, "手术切口愈合等级代码3");
    EXPECT_EQ(Hospital().Fields()[76].name, "住院费用-医疗付款方式代码");
    EXPECT_EQ(Hospital().Fields()[77].offset, 1069u);  // the fifth part's start
    EXPECT_EQ(Outpatient().Fields()[140].name, "门诊费用分类名称1");
    EXPECT_EQ(Outpatient().Fields()[140].offset, 2763u);
    EXPECT_EQ(Hospital().EntryAt(80), 2);
    EXPECT_EQ(Hospital().EntryAt(81), -1);
    EXPECT_EQ(Hospital().EntryAt(5000), -1);
}

TEST(ExchangeText, ItemsOutOfARecord)
{
    std::vector<uint8_t> image;
    ASSERT_EQ(TextToRecord(Hospital(), "0640006ABCDEF|066000820180315|", 64, '|', &image), 0);
    std::string text;
    ASSERT_TRUE(RecordToText(Hospital(), image.data(), 3, 64, '|', &text));
    EXPECT_EQ(text, "0640006ABCDEF|0650000|066000820180315|0670004ffff|");
    ASSERT_TRUE(RecordToText(Hospital(), image.data(), 146, 0, ';', &text));
    EXPECT_EQ(text.substr(0, 14), "0000006ABCDEF;");
    EXPECT_EQ(text.substr(text.size() - 18), "1460010ffffffffff;");
    // Three digits for every item number.
    EXPECT_FALSE(RecordToText(Hospital(), image.data(), 148, 852, '|', &text));
    EXPECT_TRUE(RecordToText(Hospital(), image.data(), 148, 851, '|', &text));
    EXPECT_FALSE(RecordToText(Hospital(), image.data(), 148, -1, '|', &text));
}

// The design's example: 住院机构名称 stored, every other field at its fill.
TEST(ExchangeText, ItemsIntoARecord)
{
    std::vector<uint8_t> image;
    ASSERT_EQ(TextToRecord(Hospital(), "0640006ABCDEF|", 64, '|', &image), 0);
    ASSERT_EQ(image.size(), 1893u);
    EXPECT_EQ(std::string(image.begin(), image.begin() + 6), "ABCDEF");
    EXPECT_EQ(image[6], 0x00);
    EXPECT_EQ(image[80], 0xFF);  // 入院日期, cn
    EXPECT_EQ(image[84], 0xFF);
    EXPECT_EQ(image[86], 0x00);  // 病案号, ans
    // An odd count of digits ends with F, hexadecimal digits stand as they are.
    ASSERT_EQ(TextToRecord(Outpatient(), "0020003123|1700004a1B2", 0, '|', &image), 0);
    EXPECT_EQ(image[80], 0x12);
    EXPECT_EQ(image[81], 0x3F);
    EXPECT_EQ(image[82], 0xFF);
    EXPECT_EQ(image[3013], 0xA1);
    EXPECT_EQ(image[3014], 0xB2);
}

TEST(ExchangeText, RefusedTexts)
{
    const struct {
        const char* text;
        int firstItem;
        char spacer;
    } cases[] = {
        {"064000", 64, '|'},                   // shorter than an item's head
        {"2130006ABCDEF|", 64, '|'},           // an outpatient item number for a hospital stay
        {"0630006ABCDEF|", 64, '|'},           // before the first item
        {"2130000|", 64, '|'},                 // past the last item (64 + 148)
        {"0640006ABCDEF;0650001A;", 64, '|'},  // another spacer
        {"0640006ABCDEF|0650001A;", 64, '|'},  // the spacer changed in the middle
        {"0640071"
         "ABCDEFGHIJABCDEFGHIJABCDEFGHIJABCDEFGHIJABCDEFGHIJABCDEFGHIJABCDEFGHIJA|",
         64, '|'},                       // 71 in 70
        {"0660009123456789|", 64, '|'},  // nine digits in four bytes
        {"066000412x4|", 64, '|'},       // not a digit
        {"0640010ABC|", 64, '|'},        // a value beyond the text
        {"06a0003ABC|", 64, '|'},        // a number that is not digits
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> image;
        EXPECT_EQ(TextToRecord(Hospital(), c.text, c.firstItem, c.spacer, &image), kExchangeBad) << c.text;
    }
    std::vector<uint8_t> image;
    EXPECT_EQ(TextToRecord(Hospital(), "0640070" + std::string(70, 'A') + "|", 64, '|', &image), 0);
    EXPECT_EQ(TextToRecord(Hospital(), "0640003ABC;", 64, ';', &image), 0);
}

}  // namespace
}  // namespace velm::pellora::test
