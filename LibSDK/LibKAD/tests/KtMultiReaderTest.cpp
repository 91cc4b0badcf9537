// kt_multi_card_reader against a stand-in of the KT915P03 SDK, loaded from
// DIDUD/kt of a scratch folder laid out like bin/.
#include "KtBackendFixture.h"

#include "common/LibIMK.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace velm::kad::test {
namespace {

// Runs kt_multi_card_reader against the library KAD_KT_STANDIN names, which Install links in at
// DIDUD/kt; that library answers from fixed texts and fails whichever step VELM_KT_FAIL names.
class KtMultiReader : public KtBackendFixture {
protected:
    void SetUp() override { Install(KAD_KT_STANDIN); }
    // The library appends one line per open, close, reset, read and find call to this file.
    // Searching it for kt_reader_close tells whether the back-end closed the handle it was given.
    std::string Calls() const { return ReadText(folder_ / "calls"); }

    // The library looks the variable up at every call, so setting it for the fixture's lifetime
    // covers each Read in a test.
    ScopedVariable calls_{"VELM_KT_CALLS", folder_ / "calls"};
};

TEST_F(KtMultiReader, IdCardFieldsFromCodePage936AndCodes)
{
    // The library writes every text in code page 936 and gives nation and sex as codes, "37" and
    // "2" unless they are set. These UTF-16 fields therefore check both the conversion and the
    // code tables.
    ASSERT_EQ(Read(KAD_CARD_ID), KAD_OK) << Log();
    EXPECT_EQ(FieldOf(records_.id.name), u"王小明");
    EXPECT_EQ(FieldOf(records_.id.sex), u"女");
    EXPECT_EQ(FieldOf(records_.id.nation), u"仡佬");
    EXPECT_EQ(FieldOf(records_.id.birth_date), u"19880808");
    EXPECT_EQ(FieldOf(records_.id.address), u"贵州省遵义市务川县");
    EXPECT_EQ(FieldOf(records_.id.id_number), u"520326198808080022");
    EXPECT_EQ(FieldOf(records_.id.authority), u"务川县公安局");
    EXPECT_EQ(FieldOf(records_.id.valid_from), u"20180101");
    EXPECT_EQ(FieldOf(records_.id.valid_until), u"20380101");
    // A successful read also ends with the handle closed.
    EXPECT_NE(Calls().find("kt_reader_close"), std::string::npos);

    // Each row sets the codes the library returns. Folk "97" becomes 其他, and sex "9" becomes an
    // empty field rather than a failure.
    const struct {
        const char* folk;
        const char16_t* nation;
        const char* sex;
        const char16_t* sexText;
    } codes[] = {{"01", u"汉", "1", u"男"}, {"56", u"基诺", "2", u"女"}, {"97", u"其他", "9", u""}};
    for (const auto& code : codes) {
        // These are set inside the loop so that each row's Read, during which the library reads
        // them, sees only that row's codes.
        ScopedVariable folk("VELM_KT_FOLK", code.folk);
        ScopedVariable sex("VELM_KT_SEX", code.sex);
        ASSERT_EQ(Read(KAD_CARD_ID), KAD_OK);
        EXPECT_EQ(FieldOf(records_.id.nation), code.nation) << code.folk;
        EXPECT_EQ(FieldOf(records_.id.sex), code.sexText) << code.sex;
    }
}

// The bitmap comes bottom row first; the photo handed on is upright.
TEST_F(KtMultiReader, PhotoIsTurnedUprightAndCodedAsJpeg)
{
    // The library's bitmap is 102 x 126, and stored rows 63 and up are red. Rows are stored bottom
    // first, so those rows are the top half of the picture.
    ASSERT_EQ(Read(KAD_CARD_ID), KAD_OK);
    ASSERT_NE(photo_.data, nullptr);
    void* jpeg = nullptr;
    size_t size = 0;
    // photo_ holds Base64 text, and once decoded it must be a JPEG that LibIMK accepts.
    ASSERT_EQ(UTK_DecBase64(photo_.data, photo_.length, &jpeg, &size), UTK_OK);
    std::unique_ptr<void, decltype(&UTK_Free)> ownedJpeg(jpeg, &UTK_Free);
    std::unique_ptr<void, int32_t (*)(void*)> imk(IMK_Create(), &IMK_Delete);
    int32_t width = 0, height = 0;
    void* dib = nullptr;
    // The stride below reads the result as 3 bytes per pixel in BGR order, with rows padded to a
    // multiple of 4 bytes.
    ASSERT_EQ(IMK_JPEG_To_DIB(imk.get(), jpeg, uint32_t(size), 3, &width, &height, &dib), IMK_OK);
    std::unique_ptr<void, decltype(&UTK_Free)> ownedDib(dib, &UTK_Free);
    EXPECT_EQ(width, 102);
    EXPECT_EQ(height, 126);
    // For a width of 102: 102 * 3 = 306, plus 3 gives 309, and clearing the two low bits gives
    // 308.
    const size_t stride = (size_t(width) * 3 + 3) & ~size_t(3);
    // Row 5, column 50 starts 308 * 5 + 150 = 1690 bytes in; byte 2 is red and byte 0 is blue.
    // Thresholds are used instead of exact values because JPEG coding loses detail.
    const uint8_t* top = static_cast<uint8_t*>(dib) + stride * 5 + 50 * 3;
    // Row 120 lies in the lower half, which starts at row 63.
    const uint8_t* bottom = static_cast<uint8_t*>(dib) + stride * 120 + 50 * 3;
    EXPECT_GT(top[2], 200);  // red at the top
    EXPECT_LT(top[0], 60);
    EXPECT_GT(bottom[0], 200);  // blue at the bottom
    EXPECT_LT(bottom[2], 60);
}

// The library fills seven issuer outputs and seven cardholder outputs by position, and this test
// checks that each one lands in its own field.
TEST_F(KtMultiReader, SocialSecurityCardOutputsGoToTheirFields)
{
    ASSERT_EQ(Read(KAD_CARD_SSC), KAD_OK) << Log();
    // A social-security read hands on no photo.
    EXPECT_EQ(photo_.data, nullptr);
    EXPECT_EQ(FieldOf(records_.ssc.identification_code), u"520000D15600000501");
    EXPECT_EQ(FieldOf(records_.ssc.card_type), u"3");
    EXPECT_EQ(FieldOf(records_.ssc.version), u"2.00");
    EXPECT_EQ(FieldOf(records_.ssc.serial_number), u"520000000001");
    EXPECT_EQ(FieldOf(records_.ssc.issue_date), u"20190101");
    EXPECT_EQ(FieldOf(records_.ssc.valid_until), u"20290101");
    EXPECT_EQ(FieldOf(records_.ssc.card_number), u"B87654321");
    EXPECT_EQ(FieldOf(records_.ssc.social_security_number), u"520326198808080022");
    EXPECT_EQ(FieldOf(records_.ssc.name), u"王小明");
    EXPECT_EQ(FieldOf(records_.ssc.sex), u"女");
    EXPECT_EQ(FieldOf(records_.ssc.nation), u"仡佬族");
    EXPECT_EQ(FieldOf(records_.ssc.birth_date), u"19880808");
}

// opened tells whether kt_reader_open returned a handle; only then must kt_reader_close appear. An
// open failure returns -30001 and leaves nothing to close. A reset failure of -5 is reported as an
// exception, and the table shows the reset step runs on a social-security read too.
TEST_F(KtMultiReader, FailuresCloseTheReader)
{
    const struct {
        const char* step;
        int32_t cardType;
        int32_t expected;
        const char* line;
        bool opened;
    } cases[] = {
        {"open", KAD_CARD_ID, KAD_ERROR_OPEN_READER, "KAD::kt_multi_card_reader::kt_reader_open() error: -30001",
         false},
        {"reset", KAD_CARD_SSC, KAD_ERROR_EXCEPTION, "KAD::kt_multi_card_reader::kt_id_ResetID2Card() error: -5", true},
        {"read", KAD_CARD_ID, KAD_ERROR_READ_CARD, "KAD::kt_multi_card_reader::kt_id_read_card() error: -9", true},
        {"find", KAD_CARD_SSC, KAD_ERROR_CARD_NOT_FOUND, "KAD::kt_multi_card_reader::kt_rf_sb_FindCard() error: -12",
         true},
        {"issuers", KAD_CARD_SSC, KAD_ERROR_READ_CARD, "kt_rf_sb_ReadCardIssuers() error: -20", true},
        {"holder", KAD_CARD_SSC, KAD_ERROR_READ_CARD, "kt_rf_sb_ReadCardholder() error: -21", true},
    };
    for (const auto& c : cases) {
        ScopedVariable fail("VELM_KT_FAIL", c.step);
        // The call file is cleared per case so the close check sees only this case's calls. The
        // log is not cleared, but each case searches for its own line.
        std::filesystem::remove(folder_ / "calls");
        EXPECT_EQ(Read(c.cardType), c.expected) << c.step;
        EXPECT_NE(Log().find(c.line), std::string::npos) << c.step;
        // Every failure that follows a good open still closes the reader.
        EXPECT_EQ(Calls().find("kt_reader_close") != std::string::npos, c.opened) << c.step;
    }
}

}  // namespace
}  // namespace velm::kad::test
