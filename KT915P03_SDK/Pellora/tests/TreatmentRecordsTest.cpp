// The treatment records over the reader simulator: exchange text on cards
// of versions 1 and 2, single items and fields, the spacer, and a record
// whose write the card's pulling cut short.
#include "KT915P03_SDK.h"

#include "PelloraTestSupport.h"
#include "ReaderFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace velm::pellora::test {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes DF03(uint16_t file)
{
    return {0x3F, 0x00, 0xDD, 0xF1, 0xDF, 0x03, static_cast<uint8_t>(file >> 8), static_cast<uint8_t>(file)};
}

class TreatmentRecordsOverTheReader : public ReaderFixture {
protected:
    void SetUp() override
    {
        ReaderFixture::SetUp();
        const char bar = '|';
        ASSERT_EQ(PELLORA(KT_DC_SetSpacer)(&bar), 0);
    }

    Bytes File(uint16_t file, int32_t record = 0)
    {
        const Bytes path = DF03(file);
        Bytes bytes(5000);
        const int32_t read = PELLORA(kt_rf_yl_cpu_read_ef)(path.data(), 8, handle_, record, bytes.data(), 0);
        bytes.resize(read > 0 ? static_cast<size_t>(read) : 0);
        return bytes;
    }
    std::string Hospital(int32_t record, int32_t firstItem, int32_t* result)
    {
        std::vector<char> text(KT_DC_HOSPITAL_TEXT_BYTES + 1, 0);
        *result = PELLORA(KT_DC_RDF03EE00)(handle_, record, text.data(), 0, firstItem);
        return text.data();
    }
};

// Version 1 spreads a record over its five files, the last 32 bytes short.
TEST_F(TreatmentRecordsOverTheReader, VersionOneSplitsTheRecord)
{
    Insert(1);
    char error[64] = {};
    // 住院机构名称 (EE01), 疾病诊断名称1 (entry 11, EE02), 出院日期 (entry 71, EE04), 住院费用-分类1 (entry 77, EE05).
    const std::string text =
        "0000004NAME|0110005FEVER|0710008"
        "20240301|0770003BED|";
    ASSERT_EQ(PELLORA(KT_DC_WDF03EE00)(handle_, 1, text.c_str(), error, 0), 0);
    const Bytes ee01 = File(0xEE01), ee02 = File(0xEE02), ee04 = File(0xEE04), ee05 = File(0xEE05);
    ASSERT_EQ(ee01.size(), 212u);
    EXPECT_EQ(std::string(ee01.begin(), ee01.begin() + 4), "NAME");
    ASSERT_EQ(ee02.size(), 741u);
    EXPECT_EQ(std::string(ee02.begin() + 2, ee02.begin() + 7), "FEVER");  // after two one-byte codes
    ASSERT_EQ(ee04.size(), 63u);
    EXPECT_EQ(Bytes(ee04.begin() + 4, ee04.begin() + 8), (Bytes{0x20, 0x24, 0x03, 0x01}));
    ASSERT_EQ(File(0xEE05).size(), 793u);
    EXPECT_EQ(std::string(ee05.begin() + 1, ee05.begin() + 4), "BED");
    EXPECT_EQ(File(0xEF05, 1)[0], 0x01);  // the effective sign rewritten

    int32_t result = 0;
    const std::string read = Hospital(1, 0, &result);
    EXPECT_EQ(result, 1861);
    EXPECT_EQ(read.substr(0, 12), "0000004NAME|");
    EXPECT_NE(read.find("|0710008"
                        "20240301|"),
              std::string::npos);
    // The item read from the file holding it.
    char item[KT_DC_FIELD_TEXT_BYTES + 1] = {};
    EXPECT_EQ(PELLORA(KT_DC_RDF03EDEE_Item)(handle_, 1, 64 + 71, item, 0, 64, 213), 4);
    EXPECT_EQ(std::string(item), "20240301");
}

// Version 2: two records, no EE03; items numbered from the first item
// number; the spacer as set.
TEST_F(TreatmentRecordsOverTheReader, VersionTwoRecordsAndItems)
{
    Insert(2);
    char error[64] = {};
    EXPECT_EQ(PELLORA(KT_DC_WDF03EE00)(handle_, 3, "0640003ABC|", error, 64), -8);
    ASSERT_EQ(PELLORA(KT_DC_WDF03EE00)(handle_, 2, "0640006ABCDEF|066000820180315|", error, 64), 0);
    int32_t result = 0;
    const std::string text = Hospital(2, 64, &result);
    EXPECT_EQ(result, 1893);
    EXPECT_EQ(text.substr(0, 38), "0640006ABCDEF|0650000|066000820180315|");
    EXPECT_EQ(text.substr(text.size() - 19), "|2100010ffffffffff|");
    Hospital(3, 64, &result);
    EXPECT_EQ(result, -10000);
    Hospital(4, 64, &result);
    EXPECT_EQ(result, -8);

    const char semicolon = ';';
    ASSERT_EQ(PELLORA(KT_DC_SetSpacer)(&semicolon), 0);
    EXPECT_EQ(Hospital(2, 64, &result).substr(0, 22), "0640006ABCDEF;0650000;");
    EXPECT_EQ(PELLORA(KT_DC_WDF03EE00)(handle_, 2, "0640006ABCDEF|0650000|", error, 64), -8);  // the old spacer
    EXPECT_EQ(PELLORA(KT_DC_SetSpacer)(nullptr), -8);

    char item[KT_DC_FIELD_TEXT_BYTES + 1] = {};
    EXPECT_EQ(PELLORA(KT_DC_RDF03EDEE_Item)(handle_, 2, 211, item, 0, 64, 213), -8);
    EXPECT_EQ(PELLORA(KT_DC_RDF03EDEE_Item)(handle_, 2, 212, item, 0, 64, 213), -8);
    EXPECT_EQ(PELLORA(KT_DC_RDF03EDEE_Item)(handle_, 2, 66, item, 0, 64, 213), 4);
    EXPECT_EQ(std::string(item), "20180315");
    // A base that takes the item past the record.
    EXPECT_EQ(PELLORA(KT_DC_RDF03EDEE_Item)(handle_, 2, 210, item, 0, 0, 213), -8);

    // Single fields: by the start of a field, in its form.
    char field[KT_DC_FIELD_TEXT_BYTES + 1] = {};
    EXPECT_EQ(PELLORA(KT_WSB_RDF03EE00)(handle_, 2, field, 0, 70, 1, 0), 0);
    EXPECT_EQ(std::string(field), "ABCDEF");
    // Eight digits fill the four bytes of 入院日期; nine do not fit.
    EXPECT_EQ(PELLORA(KT_WSB_WDF03EE00)(handle_, 2, "201901019", 80, 9, 2, 0), -8);
    EXPECT_EQ(PELLORA(KT_WSB_WDF03EE00)(handle_, 2, "20190101", 80, 8, 2, 0), 0);
    std::fill(std::begin(field), std::end(field), 0);
    EXPECT_EQ(PELLORA(KT_WSB_RDF03EE00)(handle_, 2, field, 80, 4, 3, 0), 0);
    EXPECT_EQ(std::string(field), "20190101");
    EXPECT_EQ(PELLORA(KT_WSB_RDF03EE00)(handle_, 2, field, 81, 1, 1, 0), -8);  // not a field's start
    EXPECT_EQ(PELLORA(KT_WSB_RDF03EE00)(handle_, 2, field, 80, 5, 1, 0), -8);  // longer than the field
    EXPECT_EQ(PELLORA(KT_WSB_RDF03EE00)(handle_, 3, field, 80, 4, 1, 0), -9992);
    EXPECT_EQ(PELLORA(KT_WSB_RDF03ED00)(handle_, 6, field, 0, 4, 1, 0), -8);
}

// Version 4: the fifth outpatient record, signed, read back whole with its
// signature and certificate; the signed read erases its effective sign.
TEST_F(TreatmentRecordsOverTheReader, OutpatientRecordSignedOnVersionFour)
{
    Insert(4);
    char error[64] = {};
    ASSERT_EQ(PELLORA(KT_DC_WDF03ED00)(handle_, 5, "2130004CITY|2150012202403011030|", error, 213), 0) << error;
    EXPECT_EQ(File(0xEF06, 5)[0], 0x01);
    std::vector<char> text(KT_DC_OUTPATIENT_TEXT_BYTES + 1, 0);
    ASSERT_EQ(PELLORA(KT_DC_RSign_DF03ED00)(handle_, 5, text.data(), 0, 213), 0);
    const std::string all(text.data());
    EXPECT_EQ(all.substr(0, 12), "2130004CITY|");
    EXPECT_NE(all.find("|2150014202403011030ff|"), std::string::npos);  // 7 bytes of digits
    const Bytes record = File(0xED05);
    ASSERT_EQ(record.size(), 3267u);
    const size_t signature = all.find("|3830128");
    ASSERT_NE(signature, std::string::npos);
    EXPECT_NE(all.substr(signature + 8, 128), std::string(128, 'f'));  // signed
    EXPECT_EQ(all.substr(all.size() - 389, 8), "|3840380");            // the certificate, the last item
    EXPECT_EQ(File(0xEF06, 5)[0], 0xFF);
    // Item numbers of an outpatient record start at 213 for KT_DC_RDF03EDEE_Item.
    char item[KT_DC_FIELD_TEXT_BYTES + 1] = {};
    EXPECT_EQ(PELLORA(KT_DC_RDF03EDEE_Item)(handle_, 5, 213, item, 0, 64, 213), 70);
    EXPECT_EQ(std::string(item), "CITY");
}

// Pulled in the middle of a record's write, the card keeps the record
// marked not valid: its effective sign erased before the first byte.
TEST_F(TreatmentRecordsOverTheReader, RecordCutShortIsMarkedNotValid)
{
    Insert(2);
    char error[64] = {};
    ASSERT_EQ(PELLORA(KT_DC_WDF03ED00)(handle_, 1, "0000003OLD|", error, 0), 0);
    EXPECT_EQ(File(0xEF06, 1)[0], 0x01);
    ASSERT_EQ(reader_->Execute("remove contact after 20"), "ok");
    EXPECT_LT(PELLORA(KT_DC_WDF03ED00)(handle_, 1, "0000003NEW|", error, 0), 0);
    ASSERT_EQ(reader_->Execute("insert contact again"), "ok");
    Find(2);
    EXPECT_EQ(File(0xEF06, 1)[0], 0xFF);
    // A whole write marks it valid again.
    ASSERT_EQ(PELLORA(KT_DC_WDF03ED00)(handle_, 1, "0000003NEW|", error, 0), 0);
    EXPECT_EQ(File(0xEF06, 1)[0], 0x01);
    const Bytes record = File(0xED01);
    ASSERT_EQ(record.size(), 3267u);
    EXPECT_EQ(std::string(record.begin(), record.begin() + 3), "NEW");
}

}  // namespace
}  // namespace velm::pellora::test
