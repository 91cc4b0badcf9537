// KAD_ComposeCardImage end to end: real files written through LibIMK and
// read back, compared pixel by pixel with compositions of other records.
#include "KadTestSupport.h"

#include "common/LibIMK.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <sys/stat.h>

namespace velm::kad::test {
namespace {

// A decoded image file: 3 bytes per pixel, with each row padded to a multiple of 4 bytes.
struct Image {
    int32_t width = 0, height = 0;
    std::vector<uint8_t> pixels;  // BGR, rows padded to 4
    int32_t xdpi = 0;
    int32_t format = -1;

    // Points at a pixel's bytes in blue, green, red order, so [0] is blue and [2] is red.
    const uint8_t* At(int x, int y) const { return &pixels[size_t(y) * Stride() + size_t(x) * 3]; }
    // Example: width 1353 gives 4059 bytes, and adding 3 then masking off the low two bits gives
    // 4060. Width 674 gives 2022, which becomes 2024.
    size_t Stride() const { return (size_t(width) * 3 + 3) & ~size_t(3); }
};

// On a decode failure, width and height stay 0 and format stays -1, so the size and format
// assertions that follow fail.
Image Load(const std::string& path)
{
    Image image;
    std::unique_ptr<void, int32_t (*)(void*)> imk(IMK_Create(), &IMK_Delete);
    void* dib = nullptr;
    int32_t bits = 0;
    if (IMK_IMAGE_To_DIB(imk.get(), Utf16Of(path).c_str(), &image.format, &image.width, &image.height, &bits,
                         &image.xdpi, &dib) != IMK_OK)
        return image;
    // Copies exactly Stride() times height bytes, the layout that At indexes into.
    image.pixels.assign(static_cast<uint8_t*>(dib), static_cast<uint8_t*>(dib) + image.Stride() * image.height);
    UTK_Free(dib);
    return image;
}

// Pixels of the rectangle that differ between two images by more than a little.
int Differing(const Image& a, const Image& b, int left, int top, int right, int bottom)
{
    // A pixel counts once if any channel differs by more than 40. The break stops it counting
    // again: differences of 50 and 60 in two channels still add 1.
    int count = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            for (int c = 0; c < 3; ++c)
                if (std::abs(a.At(x, y)[c] - b.At(x, y)[c]) > 40) {
                    ++count;
                    break;
                }
    return count;
}

void SetField(char16_t (&field)[KAD_FIELD_UNITS], const std::u16string& text)
{
    UTK_WCSCOPY(field, KAD_FIELD_UNITS, text.c_str());
}

// DatePositions varies the birth date. Every other test uses the defaults.
kad_id_card SampleCard(const std::u16string& birth = u"19900105", const std::u16string& until = u"长期")
{
    kad_id_card card{};
    SetField(card.name, u"张伟");
    SetField(card.sex, u"男");
    SetField(card.nation, u"汉");
    SetField(card.birth_date, birth);
    SetField(card.address, u"上海市浦东新区世纪大道100号世纪大厦二十三层");
    SetField(card.id_number, u"31011519900101123X");
    SetField(card.authority, u"上海市公安局浦东分局");
    SetField(card.valid_from, u"20200101");
    SetField(card.valid_until, until);
    return card;
}

// The sample holder's photo as Base64 JPEG, as a read hands it over.
std::string SamplePhoto()
{
    // Decodes the sample photo and re-encodes it as JPEG. Any failure returns an empty string,
    // which the photo tests assert against.
    std::unique_ptr<void, int32_t (*)(void*)> imk(IMK_Create(), &IMK_Delete);
    int32_t format = 0, width = 0, height = 0, bits = 0, dpi = 0;
    void* dib = nullptr;
    if (IMK_IMAGE_To_DIB(imk.get(), Utf16Of(KAD_SAMPLE_PHOTO).c_str(), &format, &width, &height, &bits, &dpi, &dib) !=
        IMK_OK)
        return {};
    void* jpeg = nullptr;
    uint32_t length = 0;
    const int32_t encoded = IMK_DIB_To_JPEG(imk.get(), 3, width, height, dib, 90, 96, 96, &jpeg, &length);
    UTK_Free(dib);
    if (encoded != IMK_OK)
        return {};
    char* text = nullptr;
    size_t textLength = 0;
    UTK_EncBase64(jpeg, length, &text, &textLength);
    UTK_Free(jpeg);
    // The text is copied before the library buffer is freed.
    std::string result(text, textLength);
    UTK_Free(text);
    return result;
}

// Each test gets its own scratch folder, with the log inside it and TMPDIR pointed there. The
// composition's temporary photo files therefore land under velm/ in that folder.
class Compose : public testing::Test {
protected:
    void SetUp() override
    {
        // The log is created first because KAD_Startup takes it. TearDown releases things in the
        // reverse order.
        log_ = UTK_Log_Create(Utf16Of(folder_ / "kad.log").c_str());
        kad_ = KAD_Create();
        ASSERT_EQ(KAD_Startup(kad_, log_), KAD_OK);
    }
    void TearDown() override
    {
        KAD_Cleanup(kad_);
        KAD_Delete(kad_);
        UTK_Log_Delete(log_);
    }

    // Wraps the card in an ID-type result; the const_cast is needed because kad_result holds a
    // non-const pointer. The default layout 2 with orientation 0 gives the 1353 x 425 page.
    int32_t Run(const std::string& name, const kad_id_card& card, const std::string& photo, int32_t layout = 2,
                int32_t orientation = 0)
    {
        const kad_result result{KAD_CARD_ID, const_cast<kad_id_card*>(&card)};
        return KAD_ComposeCardImage(kad_, Utf16Of(folder_ / name).c_str(), layout, orientation, uint32_t(photo.size()),
                                    photo.c_str(), &result);
    }

    bool Exists(const std::string& name) const
    {
        struct stat info {};
        return stat((folder_ / name).c_str(), &info) == 0;
    }

    ScratchFolder folder_;
    // Initialized after folder_ because members are built in declaration order, and this one reads
    // folder_.Path().
    ScopedVariable tmpdir_{"TMPDIR", folder_.Path()};
    UTK_LOG log_ = nullptr;
    void* kad_ = nullptr;
};

TEST_F(Compose, ChecksAndFormats)
{
    kad_id_card card = SampleCard();
    const kad_result id{KAD_CARD_ID, &card};
    const kad_result ssc{KAD_CARD_SSC, &card};
    const char16_t* path = u"/tmp/x.png";
    // Handle and pointer checks come first: each bad argument returns its error before any file is
    // touched.
    EXPECT_EQ(KAD_ComposeCardImage(nullptr, path, 1, 0, 0, "", &id), KAD_ERROR_INVALID_HANDLE);
    EXPECT_EQ(KAD_ComposeCardImage(kad_, nullptr, 1, 0, 0, "", &id), KAD_ERROR_NULL_POINTER);
    EXPECT_EQ(KAD_ComposeCardImage(kad_, path, 1, 0, 0, nullptr, &id), KAD_ERROR_NULL_POINTER);
    EXPECT_EQ(KAD_ComposeCardImage(kad_, path, 1, 0, 0, "", nullptr), KAD_ERROR_NULL_POINTER);
    // Only ID records are composed; a social-security record gives KAD_ERROR_CARD_TYPE.
    EXPECT_EQ(KAD_ComposeCardImage(kad_, path, 1, 0, 0, "", &ssc), KAD_ERROR_CARD_TYPE);

    // An unknown extension, or none at all, is a format error, and no file is left behind.
    EXPECT_EQ(Run("card.tif", card, ""), KAD_ERROR_IMAGE_FORMAT);
    EXPECT_FALSE(Exists("card.tif"));
    EXPECT_EQ(Run("card", card, ""), KAD_ERROR_IMAGE_FORMAT);
    // Layout 3 is rejected with KAD_ERROR_CARD_TYPE.
    EXPECT_EQ(Run("card.png", card, "", 3), KAD_ERROR_CARD_TYPE);
    // A folder that does not exist gives KAD_ERROR_SAVE_IMAGE.
    EXPECT_EQ(Run("missing/card.png", card, ""), KAD_ERROR_SAVE_IMAGE);

    const struct {
        const char* name;
        int32_t format;
    } outputs[] = {{"upper.JPG", IMK_FORMAT_JPEG},
                   {"card.jpeg", IMK_FORMAT_JPEG},
                   {"card.bmp", IMK_FORMAT_BMP},
                   {"card.png", IMK_FORMAT_PNG}};
    for (const auto& output : outputs) {
        ASSERT_EQ(Run(output.name, card, ""), KAD_OK) << output.name;
        struct stat info {};
        ASSERT_EQ(stat((folder_ / output.name).c_str(), &info), 0);
        // Each output is readable and writable by its owner only.
        EXPECT_EQ(info.st_mode & 0777, 0600u) << output.name;
        const Image image = Load(folder_ / output.name);
        EXPECT_EQ(image.format, output.format) << output.name;
        // The extension chooses the format, whatever its case, and the page is 1353 x 425 at 200
        // dpi for every format.
        EXPECT_EQ(image.width, 1353);
        EXPECT_EQ(image.height, 425);
        EXPECT_EQ(image.xdpi, 200) << output.name;
    }
}

TEST_F(Compose, PageSizesAndPlaces)
{
    const kad_id_card card = SampleCard();
    // Each row gives a layout and orientation, the page size, and the top-left corner of the front
    // and of the back.
    const struct {
        int32_t layout, orientation, width, height;
        int frontX, frontY, backX, backY;
    } pages[] = {
        {1, 0, 2340, 1654, 248, 614, 1418, 614}, {1, 1, 1654, 2340, 490, 372, 490, 1542},
        {0, 0, 1968, 1386, 155, 480, 1139, 480}, {2, 7, 1353, 425, 1, 0, 677, 0},
        {2, 1, 674, 855, 0, 1, 0, 428},
    };
    for (const auto& page : pages) {
        const std::string name = "page" + std::to_string(page.layout) + std::to_string(page.orientation) + ".bmp";
        ASSERT_EQ(Run(name, card, "", page.layout, page.orientation), KAD_OK);
        const Image image = Load(folder_ / name);
        ASSERT_EQ(image.width, page.width) << name;
        ASSERT_EQ(image.height, page.height) << name;
        // The card's pale paper begins exactly at each side's corner (past
        // the rounded corner, a few pixels in), with white just outside it.
        for (auto [x, y] : {std::pair{page.frontX, page.frontY}, std::pair{page.backX, page.backY}}) {
            // 30 pixels in along the diagonal, red below 250 means card paper, not white page.
            const uint8_t* inside = image.At(x + 30, y + 30);
            EXPECT_LT(inside[2], 250) << name << " at " << x << "," << y;
            if (x > 0) {
                // Just left of the card, 200 pixels down past the rounded corner, the blue byte is
                // 255 (page white).
                EXPECT_EQ(image.At(x - 1, y + 200)[0], 255) << name;
            }
            if (y > 0) {
                EXPECT_EQ(image.At(x + 300, y - 1)[0], 255) << name;
            }
        }
    }
}

TEST_F(Compose, InkInEveryTextBoxAndThePhotoInItsBox)
{
    const std::string photo = SamplePhoto();
    ASSERT_FALSE(photo.empty());
    const kad_id_card blank{};
    // A blank record drawn without a photo is the baseline. Only ink from the fields and the photo
    // can differ from it.
    ASSERT_EQ(Run("blank.bmp", blank, ""), KAD_OK);
    ASSERT_EQ(Run("card.bmp", SampleCard(), photo), KAD_OK);
    const Image without = Load(folder_ / "blank.bmp");
    const Image with = Load(folder_ / "card.bmp");
    // Front at x 1, back at x 677 on the 1353 x 425 page.
    const struct {
        const char* what;
        int left, top, right, bottom;
    } boxes[] = {
        {"name", 1 + 115, 45, 1 + 300, 45 + 40},       {"sex", 1 + 115, 100, 1 + 160, 135},
        {"nation", 1 + 255, 100, 1 + 300, 135},        {"year", 1 + 115, 155, 1 + 180, 190},
        {"month", 1 + 215, 155, 1 + 245, 190},         {"day", 1 + 276, 155, 1 + 310, 190},
        {"address", 1 + 115, 215, 1 + 405, 300},       {"number", 1 + 228, 352, 1 + 660, 390},
        {"authority", 677 + 275, 303, 677 + 600, 340}, {"validity", 677 + 275, 358, 677 + 600, 395},
    };
    for (const auto& box : boxes)
        EXPECT_GT(Differing(without, with, box.left, box.top, box.right, box.bottom), 20) << box.what;
    // The photo box: the holder's photo where the blank card is bare.
    const int photoChanged = Differing(without, with, 1 + 418, 50, 1 + 632, 315);
    EXPECT_GT(photoChanged, 2000);
    // Nothing is drawn outside the boxes: the right edge of the front stays bare.
    EXPECT_EQ(Differing(without, with, 1 + 640, 20, 1 + 670, 400), 0);
}

// The photo of one holder never shows on the next holder's card.
TEST_F(Compose, ACardWithoutPhotoNeverShowsThePreviousPhoto)
{
    const kad_id_card card = SampleCard();
    ASSERT_EQ(Run("bare.bmp", card, ""), KAD_OK);
    ASSERT_EQ(Run("with.bmp", card, SamplePhoto()), KAD_OK);
    // The photo files lie in the private runtime folder, for the owner only.
    for (const char* photoFile : {"velm/id_header.jpg", "velm/id_header.png"}) {
        struct stat info {};
        ASSERT_EQ(stat((folder_ / photoFile).c_str(), &info), 0) << photoFile;
        EXPECT_EQ(info.st_mode & 0777, 0600u) << photoFile;
    }
    // The next composition without a photo removes both files.
    ASSERT_EQ(Run("after.bmp", card, ""), KAD_OK);
    EXPECT_FALSE(Exists("velm/id_header.jpg"));
    EXPECT_FALSE(Exists("velm/id_header.png"));
    // Undecodable Base64 still succeeds. The composition draws no photo and logs the decode error
    // checked below.
    ASSERT_EQ(Run("undecodable.bmp", card, "not*base64!"), KAD_OK);
    const Image bare = Load(folder_ / "bare.bmp");
    EXPECT_GT(Differing(bare, Load(folder_ / "with.bmp"), 419, 50, 633, 315), 2000);
    // A difference of 0 over the whole page means nothing from the earlier photo survives.
    EXPECT_EQ(Differing(bare, Load(folder_ / "after.bmp"), 0, 0, 1353, 425), 0);
    EXPECT_EQ(Differing(bare, Load(folder_ / "undecodable.bmp"), 0, 0, 1353, 425), 0);
    EXPECT_NE(ReadText(folder_ / "kad.log").find("KAD::compose_id_template::UTK_DecBase64() error:"),
              std::string::npos);
}

// Single-digit months and days move right; "长期" ends the validity period.
TEST_F(Compose, DatePositions)
{
    kad_id_card january = SampleCard(u"19900105");
    kad_id_card december = SampleCard(u"19901231");
    ASSERT_EQ(Run("jan.bmp", january, ""), KAD_OK);
    ASSERT_EQ(Run("dec.bmp", december, ""), KAD_OK);
    const kad_id_card blank{};
    ASSERT_EQ(Run("blank.bmp", blank, ""), KAD_OK);
    const Image jan = Load(folder_ / "jan.bmp");
    const Image dec = Load(folder_ / "dec.bmp");
    const Image none = Load(folder_ / "blank.bmp");
    // One digit at 223 leaves the columns 216..222 bare; two at 215 fill them.
    EXPECT_EQ(Differing(none, jan, 1 + 215, 155, 1 + 222, 190), 0);
    EXPECT_GT(Differing(none, dec, 1 + 215, 155, 1 + 222, 190), 0);
    EXPECT_GT(Differing(none, jan, 1 + 223, 155, 1 + 240, 190), 0);
    // The single-digit day 5 leaves columns 276 to 285 bare, while 31 fills them.
    EXPECT_EQ(Differing(none, jan, 1 + 276, 155, 1 + 286, 190), 0);
    EXPECT_GT(Differing(none, dec, 1 + 276, 155, 1 + 286, 190), 0);
}

TEST_F(Compose, MissingFontsFailTheComposition)
{
    ScratchFolder empty;
    // An empty font folder makes the composition fail with KAD_ERROR_GDI, leaves no output file,
    // and logs the GDI_Startup error.
    ScopedVariable fonts("VELM_GFX_FONT_DIR", empty.Path());
    EXPECT_EQ(Run("card.png", SampleCard(), ""), KAD_ERROR_GDI);
    EXPECT_FALSE(Exists("card.png"));
    EXPECT_NE(ReadText(folder_ / "kad.log").find("KAD::Compose::GDI_Startup() error:"), std::string::npos);
}

}  // namespace
}  // namespace velm::kad::test
