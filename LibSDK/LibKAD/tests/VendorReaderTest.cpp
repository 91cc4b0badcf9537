// Reads through LibKAD's exports with the stand-ins of the vendors' drivers
// in bin/DIDUD (mt, zz, xt, kt single), all answering from one card
// description file: the serial reader simulator's sample card holder, or a
// card a test describes.
#include "KadReaderFixture.h"

#include "common/LibIMK.h"
#include "platform/RuntimeDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace velm::kad::test {
namespace {

// Model numbers for the four vendor back-ends, as KAD_Reader takes them.
constexpr uint32_t kMtModel = 2;
constexpr uint32_t kZzModel = 3;
constexpr uint32_t kXtModel = 4;
constexpr uint32_t kKtSingleModel = 5;

// Backend pairs a model with the back-end's name as it appears in log lines, so that failure
// messages say which reader broke.
struct Backend {
    uint32_t model;
    const char* name;
};
// These four read ID cards; each loop over them reads the same description four times.
constexpr Backend kIdCardReaders[] = {
    {kMtModel, "mt_multi_card_reader"},
    {kZzModel, "zz_card_reader"},
    {kXtModel, "xt_card_reader"},
    {kKtSingleModel, "kt_single_card_reader"},
};

// Picture holds a decoded photo. Its default value, 0 x 0 with no pixels, is what PhotoOf returns
// when decoding fails.
struct Picture {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> pixels;  // BGR, top row first, rows padded to 4 bytes

    // The row stride follows the same padding rule: for width 102 it is 308, so At(50, 5) points
    // 308 * 5 + 150 = 1690 bytes in. At assumes the coordinates lie inside the picture.
    const uint8_t* At(int32_t x, int32_t y) const { return pixels.data() + y * ((width * 3 + 3) & ~3) + x * 3; }
};

// Decoded returns an empty vector when the Base64 text does not decode.
std::vector<uint8_t> Decoded(const std::string& base64)
{
    void* bytes = nullptr;
    size_t size = 0;
    if (UTK_DecBase64(base64.data(), base64.size(), &bytes, &size) != UTK_OK)
        return {};
    std::vector<uint8_t> result(static_cast<uint8_t*>(bytes), static_cast<uint8_t*>(bytes) + size);
    UTK_Free(bytes);
    return result;
}

// The photo of a read, decoded from its Base64 JPEG.
Picture PhotoOf(const ReadOutcome& card)
{
    // An empty or refused JPEG yields a default Picture, so the callers' width and height checks
    // fail instead of reading pixels.
    const std::vector<uint8_t> jpeg = Decoded(card.photo);
    std::unique_ptr<void, int32_t (*)(void*)> imk(IMK_Create(), &IMK_Delete);
    Picture picture;
    void* dib = nullptr;
    if (jpeg.empty() || IMK_JPEG_To_DIB(imk.get(), jpeg.data(), uint32_t(jpeg.size()), 3, &picture.width,
                                        &picture.height, &dib) != IMK_OK)
        return {};
    // The size is taken from the same stride rule: 308 * 126 = 38808 bytes for the sample.
    const size_t size = size_t((picture.width * 3 + 3) & ~3) * picture.height;
    picture.pixels.assign(static_cast<uint8_t*>(dib), static_cast<uint8_t*>(dib) + size);
    // The DIB is allocated by LibIMK and freed here once it has been copied.
    UTK_Free(dib);
    return picture;
}

class VendorRead : public KadReader {
protected:
    // The sample card holder, with further sections after it.
    void DescribeSample(const std::string& more = "")
    {
        // The sample must contain exactly this photo line; otherwise find gives npos and replace
        // throws std::out_of_range.
        std::string text = ReadText(KAD_SAMPLE_CARD);
        const std::string photo = "photo = face.png";
        // The relative face.png is swapped for the path KAD_SAMPLE_PHOTO gives, so drivers reading
        // from any folder find the photo.
        text.replace(text.find(photo), photo.size(), std::string("photo = ") + KAD_SAMPLE_PHOTO);
        // more goes after a newline, so sections such as "[reader]" with a fault follow the
        // sample's own sections.
        Describe(text + "\n" + more);
    }

    // A photo whose top half is red and bottom half blue, as a PNG file.
    std::string TwoColourPhoto()
    {
        // The stride is 308 bytes for a width of 102, and the buffer starts all zero.
        const int32_t width = 102, height = 126, stride = (width * 3 + 3) & ~3;
        std::vector<uint8_t> pixels(size_t(stride) * height, 0);
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                pixels[size_t(y) * stride + x * 3 + (y < height / 2 ? 2 : 0)] = 255;
        // The PNG goes into the scratch folder, and the card description names this path.
        const std::string path = folder_ / "two-colour.png";
        std::unique_ptr<void, int32_t (*)(void*)> imk(IMK_Create(), &IMK_Delete);
        // EXPECT_EQ is used here because ASSERT_EQ cannot return from a function that returns a
        // value.
        EXPECT_EQ(IMK_DIB_To_PNG(imk.get(), 3, width, height, pixels.data(), Utf16Of(path).c_str(), 0, 0), IMK_OK);
        return path;
    }
};

const char16_t kSampleName[] = u"张伟";

// The same description is read through all four back-ends. Each must give identical fields and a
// 102 x 126 JPEG.
TEST_F(VendorRead, EachReaderGivesTheSampleCardWithAJpegPhoto)
{
    DescribeSample();
    for (const Backend& reader : kIdCardReaders) {
        const ReadOutcome card = Read(reader.model, KAD_CARD_ID);
        ASSERT_EQ(card.error, KAD_OK) << reader.name << "\n" << Log();
        EXPECT_EQ(card.cardType, KAD_CARD_ID) << reader.name;
        EXPECT_EQ(FieldOf(card.id.name), kSampleName) << reader.name;
        EXPECT_EQ(FieldOf(card.id.sex), u"男") << reader.name;
        EXPECT_EQ(FieldOf(card.id.nation), u"汉") << reader.name;
        EXPECT_EQ(FieldOf(card.id.birth_date), u"19900101") << reader.name;
        EXPECT_EQ(FieldOf(card.id.address), u"上海市浦东新区世纪大道100号") << reader.name;
        EXPECT_EQ(FieldOf(card.id.id_number), u"31011519900101123X") << reader.name;
        EXPECT_EQ(FieldOf(card.id.authority), u"上海市公安局浦东分局") << reader.name;
        EXPECT_EQ(FieldOf(card.id.valid_from), u"20200101") << reader.name;
        EXPECT_EQ(FieldOf(card.id.valid_until), u"20400101") << reader.name;
        const Picture photo = PhotoOf(card);
        EXPECT_EQ(photo.width, 102) << reader.name;
        EXPECT_EQ(photo.height, 126) << reader.name;
    }
    // Only the kt single back-end logs its device model line.
    EXPECT_NE(Log().find("KAD::kt_single_card_reader, Device Model: KT-S100 (stand-in)"), std::string::npos);
}

// mt and zz hand over a bitmap file, bottom row first; xt and kt single
// Base64 JPEG text of their own. Every photo arrives upright.
TEST_F(VendorRead, PhotosArriveUpright)
{
    // The card carries only a name and the two-colour photo; the other fields stay unset.
    Describe("[idcard]\nname = 王五\nphoto = " + TwoColourPhoto() + "\n");
    for (const Backend& reader : kIdCardReaders) {
        const ReadOutcome card = Read(reader.model, KAD_CARD_ID);
        ASSERT_EQ(card.error, KAD_OK) << reader.name << "\n" << Log();
        const Picture photo = PhotoOf(card);
        ASSERT_EQ(photo.height, 126) << reader.name;
        // Pixel (50, 5) is near the top and pixel (50, 120) near the bottom. The thresholds allow
        // for JPEG loss.
        EXPECT_GT(photo.At(50, 5)[2], 200) << reader.name;  // red at the top
        EXPECT_LT(photo.At(50, 5)[0], 60) << reader.name;
        EXPECT_GT(photo.At(50, 120)[0], 200) << reader.name;  // blue at the bottom
        EXPECT_LT(photo.At(50, 120)[2], 60) << reader.name;
    }
    // mt and zz write their bitmaps into velm/ under the scratch folder, and each file must pass
    // platform::IsPrivateFile.
    const std::string runtime = folder_ / "velm/";
    for (const char* file : {"mt_hdr_image.bmp", "zz_hdr_image.bmp"})
        EXPECT_TRUE(platform::IsPrivateFile(runtime + file)) << file;
}

// A photo the card holds in a form no stand-in decodes: the drivers that
// write a bitmap file write those bytes, which LibIMK refuses, and the read
// fails; the two that pass on Base64 text pass on those bytes.
TEST_F(VendorRead, APhotoThatIsNotABitmap)
{
    DescribeSample();
    std::string text = ReadText(folder_ / "reader.card");
    const std::string block(2048, '7');
    // This replaces the whole photo line, up to but not including its newline, with a block of
    // 2048 '7' characters.
    text.replace(text.find("photo = "), text.find('\n', text.find("photo = ")) - text.find("photo = "),
                 "photo_block = " + block);
    Describe(text);
    // mt and zz write the block into a bitmap file that LibIMK refuses. They fail with an
    // exception, cardType 0 and no record.
    for (const uint32_t model : {kMtModel, kZzModel}) {
        const ReadOutcome card = Read(model, KAD_CARD_ID);
        EXPECT_EQ(card.error, KAD_ERROR_EXCEPTION) << model;
        EXPECT_EQ(card.cardType, 0) << model;
        EXPECT_FALSE(card.recordSet) << model;
    }
    // The log line names the bitmap file mt wrote under velm/.
    EXPECT_NE(
        Log().find("KAD::mt_multi_card_reader::IMK_IMAGE_To_DIB(" + folder_ / "velm/mt_hdr_image.bmp" + ") error:"),
        std::string::npos)
        << Log();
    EXPECT_NE(Log().find("KAD::zz_card_reader::IMK_IMAGE_To_DIB("), std::string::npos);
    // xt and kt single pass the bytes on as Base64. The 2048 characters come back as 1024 bytes of
    // 0x77.
    for (const uint32_t model : {kXtModel, kKtSingleModel}) {
        const ReadOutcome card = Read(model, KAD_CARD_ID);
        ASSERT_EQ(card.error, KAD_OK) << model;
        EXPECT_EQ(FieldOf(card.id.name), kSampleName);
        EXPECT_EQ(Decoded(card.photo), std::vector<uint8_t>(1024, 0x77)) << model;
    }
}

// The photo file of the last read never stands in for a photo the driver
// did not write.
TEST_F(VendorRead, APhotoFileLeftFromTheLastReadIsNotTaken)
{
    // Each model first reads successfully, which leaves its bitmap file behind. The
    // photo_unwritten fault must then fail the read rather than reuse that file.
    DescribeSample();
    for (const uint32_t model : {kMtModel, kZzModel}) {
        ASSERT_EQ(Read(model, KAD_CARD_ID).error, KAD_OK) << model;
        DescribeSample("[reader]\nfault = photo_unwritten\n");
        const ReadOutcome card = Read(model, KAD_CARD_ID);
        EXPECT_EQ(card.error, KAD_ERROR_EXCEPTION) << model;
        EXPECT_FALSE(card.recordSet) << model;
        // The sample is restored so the next model's first read succeeds.
        DescribeSample();
    }
}

// mt reads the social-security card. serial_number carries the issuing area, and card_type, sex,
// nation and birth_date stay empty.
TEST_F(VendorRead, SocialSecurityCardThroughSSCardDriver)
{
    DescribeSample();
    const ReadOutcome card = Read(kMtModel, KAD_CARD_SSC);
    ASSERT_EQ(card.error, KAD_OK) << Log();
    EXPECT_EQ(card.cardType, KAD_CARD_SSC);
    EXPECT_FALSE(card.photoGiven);
    EXPECT_EQ(FieldOf(card.ssc.serial_number), u"310000");  // the issuing area
    EXPECT_EQ(FieldOf(card.ssc.social_security_number), u"31011519900101123X");
    EXPECT_EQ(FieldOf(card.ssc.card_number), u"A12345678");
    EXPECT_EQ(FieldOf(card.ssc.identification_code), u"310000D15600000501A1B2C3D4E5F600");
    EXPECT_EQ(FieldOf(card.ssc.name), kSampleName);
    EXPECT_EQ(FieldOf(card.ssc.version), u"2.00");
    EXPECT_EQ(FieldOf(card.ssc.issue_date), u"20200101");
    EXPECT_EQ(FieldOf(card.ssc.valid_until), u"20300101");
    for (const auto* empty : {&card.ssc.card_type, &card.ssc.sex, &card.ssc.nation, &card.ssc.birth_date})
        EXPECT_EQ(FieldOf(*empty), u"");
}

TEST_F(VendorRead, SocialSecurityReadFailures)
{
    const struct {
        int32_t driver;
        int32_t expected;
    } cases[] = {
        {-1, KAD_ERROR_CARD_NOT_FOUND},  {-2, KAD_ERROR_CARD_NOT_FOUND},    {-4, KAD_ERROR_CARD_NOT_FOUND},
        {-24, KAD_ERROR_PSAM_KEY_LEVEL}, {-2201, KAD_ERROR_PSAM_NOT_FOUND}, {-2202, KAD_ERROR_PSAM_ALGORITHM},
        {-2203, KAD_ERROR_PSAM_NO_KEY},  {-7, KAD_ERROR_EXCEPTION},
    };
    // Each driver code from iReadCardBas maps to a KAD code. -1, -2 and -4 mean no card, the -22xx
    // codes are PSAM errors, and -7, which has no mapping of its own, becomes an exception.
    for (const auto& c : cases) {
        DescribeSample("[reader]\niReadCardBas = " + std::to_string(c.driver) + "\n");
        const ReadOutcome card = Read(kMtModel, KAD_CARD_SSC);
        EXPECT_EQ(card.error, c.expected) << c.driver;
        EXPECT_FALSE(card.recordSet) << c.driver;
        // The driver's own code is logged next to the mapped one.
        EXPECT_NE(Log().find("KAD::mt_multi_card_reader::iReadCardBas() error: " + std::to_string(c.driver)),
                  std::string::npos);
    }
    // With no reader attached, a social-security read fails as an exception, not as OPEN_READER.
    Describe("[reader]\nattached = no\n");
    EXPECT_EQ(Read(kMtModel, KAD_CARD_SSC).error, KAD_ERROR_EXCEPTION);
    EXPECT_EQ(Utf8(KAD_GetErrorStr(17)), "PSAM card not detected");
}

TEST_F(VendorRead, FailuresOfEachReaderReportTheirCodes)
{
    // Each row gives one back-end a description, the KAD code it must return, and the log line
    // that shows which driver call failed and with what value.
    const struct {
        uint32_t model;
        const char* description;
        int32_t expected;
        const char* line;
    } cases[] = {
        {kMtModel, "[reader]\nattached = no\n", KAD_ERROR_OPEN_READER, "mt_multi_card_reader::device_open() error: -1"},
        {kMtModel, "[reader]\nIDCard_ReadCard_Foreign = -9\n[idcard]\n", KAD_ERROR_READ_CARD,
         "mt_multi_card_reader::IDCard_ReadCard_Foreign() error: -9"},
        {kMtModel, "[reader]\n", KAD_ERROR_READ_CARD, "mt_multi_card_reader::IDCard_ReadCard_Foreign() error: -3"},
        {kMtModel, "[permit]\ncert_type = I\n", KAD_ERROR_CARD_NOT_FOUND,
         "mt_multi_card_reader::IDCard_ReadCard_Foreign() type: 1"},
        {kZzModel, "[reader]\nattached = no\n", KAD_ERROR_OPEN_READER, "zz_card_reader::m_Mx_ReadIDCard() error: -102"},
        {kZzModel, "[reader]\n", KAD_ERROR_CARD_NOT_FOUND, "zz_card_reader::m_Mx_ReadIDCard() error: -1"},
        {kZzModel, "[permit]\n", KAD_ERROR_CARD_NOT_FOUND, "zz_card_reader::m_Mx_IDCard_GetIDCardType() error: 1"},
        {kZzModel, "[reader]\nMx_IDCard_SavePhotoFile = -2\n[idcard]\n", KAD_ERROR_READ_CARD,
         "zz_card_reader::m_Mx_IDCard_SavePhotoFile() error: -2"},
        {kXtModel, "[reader]\nattached = no\n", KAD_ERROR_OPEN_READER, "xt_card_reader::m_XT_FindCard() error: -1"},
        {kXtModel, "[reader]\n", KAD_ERROR_CARD_NOT_FOUND, "xt_card_reader::m_XT_FindCard() error: 10"},
        {kXtModel, "[reader]\nGetIDCardInfo = -3\n[idcard]\n", KAD_ERROR_READ_CARD,
         "xt_card_reader::m_XT_GetIDCardInfo() error: -3"},
        {kXtModel, "[permit]\ncert_type = I\n", KAD_ERROR_CARD_MISMATCH, "xt_card_reader::CertType(): I"},
        {kXtModel, "[permit]\n", KAD_ERROR_CARD_MISMATCH, "xt_card_reader::CertType(): J"},
        {kKtSingleModel, "[reader]\nattached = no\n", KAD_ERROR_OPEN_READER,
         "kt_single_card_reader::OpenDevice() error: 0"},
        {kKtSingleModel, "[reader]\n", KAD_ERROR_READ_CARD, "kt_single_card_reader::IdReadCard() error: -2"},
        {kKtSingleModel, "[reader]\nIdReadCard = 3\n[idcard]\n", KAD_ERROR_READ_CARD,
         "kt_single_card_reader::IdReadCard() error: 3"},
    };
    // Each row replaces the card file, so no fault carries over to the next row.
    for (const auto& c : cases) {
        Describe(c.description);
        const ReadOutcome card = Read(c.model, KAD_CARD_ID);
        EXPECT_EQ(card.error, c.expected) << c.description;
        EXPECT_EQ(card.cardType, 0) << c.description;
        EXPECT_FALSE(card.recordSet) << c.description;
        // The table's log lines omit the KAD:: prefix, which is added here.
        EXPECT_NE(Log().find(std::string("KAD::") + c.line), std::string::npos) << c.line << "\n" << Log();
    }
    // Without any card file no reader is attached.
    description_.reset();
    // With the card file gone, every back-end reports an open failure.
    for (const Backend& reader : kIdCardReaders)
        EXPECT_EQ(Read(reader.model, KAD_CARD_ID).error, KAD_ERROR_OPEN_READER) << reader.name;
}

// The id_number begins with "81", and sex "1" is a code that becomes 男; issues gives an
// issue_count of 3.
const char kPermit[] = R"([permit]
name = 陈大文
sex = 1
birth_date = 19800808
address = 香港特别行政区
id_number = 810000198008080011
authority = 公安部出入境管理局
valid_from = 20190101
valid_until = 20240101
pass_number = H12345678
issues = 3
)";

// The kt single reader tells a resident ID card from a residence permit.
TEST_F(VendorRead, KtSingleDetectsTheCardType)
{
    Describe(kPermit);
    // Detection finds the permit and fills the permit record.
    ReadOutcome card = Read(kKtSingleModel, KAD_CARD_DETECT);
    ASSERT_EQ(card.error, KAD_OK) << Log();
    EXPECT_EQ(card.cardType, KAD_CARD_PERMIT);
    EXPECT_EQ(card.permit.region, 1);  // "81": Hong Kong
    EXPECT_EQ(FieldOf(card.permit.name), u"陈大文");
    EXPECT_EQ(FieldOf(card.permit.sex), u"男");
    EXPECT_EQ(FieldOf(card.permit.birth_date), u"19800808");
    EXPECT_EQ(FieldOf(card.permit.address), u"香港特别行政区");
    EXPECT_EQ(FieldOf(card.permit.id_number), u"810000198008080011");
    EXPECT_EQ(FieldOf(card.permit.authority), u"公安部出入境管理局");
    EXPECT_EQ(FieldOf(card.permit.valid_until), u"20240101");
    EXPECT_EQ(FieldOf(card.permit.pass_number), u"H12345678");
    EXPECT_EQ(card.permit.issue_count, 3);
    EXPECT_FALSE(card.photoGiven);  // a permit read gives no photo
    // Asking for a permit directly gives the same card type, while asking for an ID card is a
    // mismatch.
    card = Read(kKtSingleModel, KAD_CARD_PERMIT);
    EXPECT_EQ(card.error, KAD_OK);
    EXPECT_EQ(card.cardType, KAD_CARD_PERMIT);
    EXPECT_EQ(Read(kKtSingleModel, KAD_CARD_ID).error, KAD_ERROR_CARD_MISMATCH);

    DescribeSample();
    // Detection on the sample finds the ID card, which carries a photo.
    card = Read(kKtSingleModel, KAD_CARD_DETECT);
    ASSERT_EQ(card.error, KAD_OK) << Log();
    EXPECT_EQ(card.cardType, KAD_CARD_ID);
    EXPECT_EQ(FieldOf(card.id.name), kSampleName);
    EXPECT_TRUE(card.photoGiven);
    EXPECT_EQ(Read(kKtSingleModel, KAD_CARD_PERMIT).error, KAD_ERROR_CARD_MISMATCH);

    // A foreigner's card is neither: no card this reader reads.
    Describe("[permit]\ncert_type = I\n");
    card = Read(kKtSingleModel, KAD_CARD_DETECT);
    EXPECT_EQ(card.error, KAD_ERROR_CARD_MISMATCH);
    EXPECT_FALSE(card.recordSet);
    EXPECT_NE(Log().find("KAD::kt_single_card_reader::IdReadCard() certificate: I"), std::string::npos);
}

// A driver's text that fills its whole buffer with no zero and no separator
// is read no further than that buffer: the first field holds its first 63
// characters, the others stay empty.
TEST_F(VendorRead, DriverTextWithoutTerminatorOrSeparators)
{
    const std::u16string a63(63, u'A');
    // With the unterminated fault, each driver text fills its buffer with 'A'.
    DescribeSample("[reader]\nfault = unterminated\n");
    for (const uint32_t model : {kMtModel, kKtSingleModel}) {
        const ReadOutcome card = Read(model, KAD_CARD_ID);
        ASSERT_EQ(card.error, KAD_OK) << model << "\n" << Log();
        EXPECT_EQ(FieldOf(card.id.name), a63) << model;
        EXPECT_EQ(FieldOf(card.id.valid_until), u"") << model;
    }
    // zz's getters and xt's record: every field fills its room.
    ReadOutcome card = Read(kZzModel, KAD_CARD_ID);
    ASSERT_EQ(card.error, KAD_OK) << Log();
    EXPECT_EQ(FieldOf(card.id.address), a63);
    EXPECT_EQ(FieldOf(card.id.valid_until), a63);
    // xt's record has fixed room per field: 32 characters of name, 4 of sex, 63 of address and of
    // valid_until, and 8192 characters of photo text.
    card = Read(kXtModel, KAD_CARD_ID);
    ASSERT_EQ(card.error, KAD_OK) << Log();
    EXPECT_EQ(FieldOf(card.id.name), std::u16string(32, u'A'));
    EXPECT_EQ(FieldOf(card.id.sex), std::u16string(4, u'A'));
    EXPECT_EQ(FieldOf(card.id.address), a63);
    EXPECT_EQ(FieldOf(card.id.valid_until), a63);
    EXPECT_EQ(card.photo, std::string(8192, 'A'));
    // The social-security text fills its 63 characters with '7', so serial_number takes all of
    // them and name stays empty.
    card = Read(kMtModel, KAD_CARD_SSC);
    ASSERT_EQ(card.error, KAD_OK) << Log();
    EXPECT_EQ(FieldOf(card.ssc.serial_number), std::u16string(63, u'7'));
    EXPECT_EQ(FieldOf(card.ssc.name), u"");

    // Without separators the fields run together into the first.
    DescribeSample("[reader]\nfault = unseparated\n");
    // Name, sex, nation and birth date run together into name, and sex is left empty.
    card = Read(kMtModel, KAD_CARD_ID);
    ASSERT_EQ(card.error, KAD_OK) << Log();
    EXPECT_EQ(FieldOf(card.id.name).substr(0, 8), u"张伟男汉1990");
    EXPECT_EQ(FieldOf(card.id.sex), u"");
    // The area 310000 and the start of the social-security number run together into serial_number.
    card = Read(kMtModel, KAD_CARD_SSC);
    ASSERT_EQ(card.error, KAD_OK) << Log();
    EXPECT_EQ(FieldOf(card.ssc.serial_number).substr(0, 8), u"31000031");
    EXPECT_EQ(FieldOf(card.ssc.card_number), u"");
    // kt single skips the unit after the letter, here the name's first.
    card = Read(kKtSingleModel, KAD_CARD_ID);
    ASSERT_EQ(card.error, KAD_OK) << Log();
    EXPECT_EQ(FieldOf(card.id.name).substr(0, 3), u"伟男1");
    EXPECT_EQ(FieldOf(card.id.sex), u"");
    // The run-together read gives no photo either.
    EXPECT_FALSE(card.photoGiven);
}

}  // namespace
}  // namespace velm::kad::test
