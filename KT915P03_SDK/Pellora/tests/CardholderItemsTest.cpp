// The cardholder files item by item over the reader simulator: records
// written from their inputs and read back in their forms, the error text
// of a later record's failure, the version-4 payment file, the two-field
// records and the effective signs.
#include "KT915P03_SDK.h"

#include "PelloraTestSupport.h"
#include "ReaderFixture.h"
#include "cards/CardholderItems.h"
#include "platform/CodePage936.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace velm::pellora::test {
namespace {

using Text = std::vector<char>;

using CardholderItemsOverTheReader = ReaderFixture;

TEST_F(CardholderItemsOverTheReader, ItemsWrittenAndReadInTheirForms)
{
    Insert(2);
    char error[KT_WSB_ERROR_TEXT_BYTES] = {};
    const std::string name = platform::ToCodePage936(u"张三");
    ASSERT_EQ(PELLORA(KT_WSB_WDF01EF06)(handle_, name.c_str(), "1", "13800138000", "", "", "", "", "", "", error), 0);
    std::vector<Text> out(9, Text(KT_WSB_ITEM_TEXT_BYTES + 1, 0));
    ASSERT_EQ(PELLORA(KT_WSB_RDF01EF06)(handle_, out[0].data(), out[1].data(), out[2].data(), out[3].data(),
                                        out[4].data(), out[5].data(), out[6].data(), out[7].data(), nullptr, 0),
              0);
    EXPECT_EQ(std::string(out[0].data()), name);
    EXPECT_EQ(std::string(out[1].data()), "1f");  // one digit in one byte
    EXPECT_EQ(std::string(out[2].data()), "13800138000");
    EXPECT_EQ(std::string(out[3].data()), std::string(30, '\xFF'));  // as the card keeps it unwritten
    EXPECT_EQ(std::string(out[4].data()), "ff");
    // Text cut to its length (职业: 3 bytes); digits that are not digits refused.
    ASSERT_EQ(PELLORA(KT_WSB_WDF01EF07)(handle_, "2", "10", "ABCDE", error), 0);
    std::vector<Text> three(3, Text(KT_WSB_ITEM_TEXT_BYTES + 1, 0));
    ASSERT_EQ(PELLORA(KT_WSB_RDF01EF07)(handle_, three[0].data(), three[1].data(), three[2].data(), 0), 0);
    EXPECT_EQ(std::string(three[0].data()), "2f");
    EXPECT_EQ(std::string(three[1].data()), "10");
    EXPECT_EQ(std::string(three[2].data()), "ABC");
    EXPECT_EQ(PELLORA(KT_WSB_WDF01EF07)(handle_, "2x", "", "", error), -8);
    // The identity-card file is never read.
    EXPECT_EQ(PELLORA(KT_WSB_RDF01EF08)(handle_, three[0].data(), nullptr, nullptr, nullptr, 0), -207);
}

// A later record's failure names it; nothing to write writes nothing.
TEST_F(CardholderItemsOverTheReader, LaterRecordFailureNamedInTheErrorText)
{
    Insert(2);
    char error[KT_WSB_ERROR_TEXT_BYTES] = {};
    reader_->Execute("clear");
    ASSERT_EQ(PELLORA(KT_WSB_WDF01EF05)(handle_, "", "", "", "", error), 0);
    EXPECT_EQ(reader_->Execute("history").find("00d6"), std::string::npos);
    EXPECT_EQ(reader_->Execute("history").find("00dc"), std::string::npos);
    // Address class 1 empty, the card pulled as address 2 (record 4) is
    // written (after four selections, a challenge and the authentication).
    ASSERT_EQ(reader_->Execute("remove contact after 6"), "ok");
    EXPECT_EQ(PELLORA(KT_WSB_WDF01EF05)(handle_, "", "", "", "BEIJING", error), -99);
    EXPECT_EQ(std::string(error), platform::ToCodePage936(u"写入失败：地址2,"));
    EXPECT_LE(MaxItemsErrorText(), size_t{KT_WSB_ERROR_TEXT_BYTES});
}

TEST_F(CardholderItemsOverTheReader, PaymentFileOnVersionFourOnly)
{
    Insert(2);
    std::vector<Text> out(6, Text(KT_WSB_ITEM_TEXT_BYTES + 1, 0));
    EXPECT_EQ(PELLORA(KT_WSB_RDDF1EF08)(handle_, out[0].data(), out[1].data(), out[2].data(), out[3].data(),
                                        out[4].data(), out[5].data(), 0),
              -6);
    Insert(4);
    char error[KT_WSB_ERROR_TEXT_BYTES] = {};
    ASSERT_EQ(PELLORA(KT_WSB_WDDF1EF08)(handle_, "20240101", "010-12345678", "", "1", "2", "3", error), 0);
    ASSERT_EQ(PELLORA(KT_WSB_RDDF1EF08)(handle_, out[0].data(), out[1].data(), out[2].data(), out[3].data(),
                                        out[4].data(), out[5].data(), 0),
              0);
    EXPECT_EQ(std::string(out[0].data()), "20240101");
    EXPECT_EQ(std::string(out[1].data()), "010-12345678");
    EXPECT_EQ(std::string(out[3].data()), "1f");
    EXPECT_EQ(std::string(out[5].data()), "3f");
}

TEST_F(CardholderItemsOverTheReader, TwoFieldRecordsAndEffectiveSigns)
{
    Insert(1);
    ASSERT_EQ(PELLORA(KT_WSB_WDF02EF07)(handle_, "PENICILLIN", "RASH AND FEVER", 0), 0);
    uint8_t name[20] = {}, text[100] = {};
    ASSERT_EQ(PELLORA(KT_WSB_RDF02EF07)(handle_, 1, name, text, 0), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(name), 10), "PENICILLIN");
    EXPECT_EQ(name[10], 0x00);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(text), 14), "RASH AND FEVER");
    ASSERT_EQ(PELLORA(KT_WSB_WDF02EF08)(handle_, "HEPATITIS B", "20230601", 0), 0);
    char digits[9] = {};
    ASSERT_EQ(PELLORA(KT_WSB_RDF02EF08)(handle_, 1, name, digits, 0), 0);
    EXPECT_EQ(std::string(digits), "20230601");
    EXPECT_EQ(PELLORA(KT_WSB_RDF02EF07)(handle_, 11, name, text, 0), -205);  // past the records: the card refuses

    // Version 1 has one sign a kind; its others stay empty.
    ASSERT_EQ(PELLORA(KT_WSB_WDF03EF05)(handle_, 1, 0), 0);
    std::vector<Text> signs(3, Text(KT_WSB_ITEM_TEXT_BYTES + 1, 0));
    ASSERT_EQ(PELLORA(KT_WSB_RDF03EF05)(handle_, signs[0].data(), signs[1].data(), signs[2].data(), 0), 0);
    EXPECT_EQ(std::string(signs[0].data()).substr(0, 2), "01");
    EXPECT_EQ(std::string(signs[1].data()), "");
    ASSERT_EQ(PELLORA(KT_WSB_EDF03EF05)(0, 1, 0), 0);
    ASSERT_EQ(PELLORA(KT_WSB_RDF03EF05)(handle_, signs[0].data(), nullptr, nullptr, 0), 0);
    EXPECT_EQ(std::string(signs[0].data()), std::string(32, 'f'));

    // The photo file in hexadecimal text, written from its length low byte first.
    const uint8_t buffer[] = {0x03, 0x00, 'W', 'E', 'B'};
    char error[KT_WSB_ERROR_TEXT_BYTES] = {};
    ASSERT_EQ(PELLORA(KT_WSB_WDDF1EF07)(handle_, buffer, error), 0);
    std::vector<char> photo(KT_WSB_PHOTO_TEXT_BYTES + 1, 0);
    ASSERT_EQ(PELLORA(KT_WSB_RDDF1EF07)(handle_, photo.data(), 0), 0);
    EXPECT_EQ(std::string(photo.data()).size(), 6148u);
    EXPECT_EQ(std::string(photo.data()).substr(0, 12), "0003574542ff");
}

}  // namespace
}  // namespace velm::pellora::test
