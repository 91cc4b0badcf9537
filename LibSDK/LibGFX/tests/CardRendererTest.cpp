// The card renderer as LibKAD drives it: 674 x 425 pictures, its item
// records byte for byte, the photo box, and a start that fails without fonts.
#include "CardRenderer.h"
#include "GfxTestSupport.h"
#include "common/LibGFX.h"
#include "common/LibIMK.h"
#include "platform/tests/ScopedVariable.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using gfxtest::Box;
using gfxtest::Canvas;

namespace {

// Card size used by every test. The template colour fills each canvas, so changed pixels show
// exactly what was drawn.
constexpr int32_t kWidth = 674;
constexpr int32_t kHeight = 425;
constexpr gfxtest::Bgr kTemplate{236, 242, 246};
// The photo box as left, top, right, bottom. The checks below treat right and bottom as exclusive.
constexpr gfx_rect kPhotoBox{418, 50, 632, 315};

// Owns one handle per test and deletes it on scope exit, even after a failed ASSERT.
struct Renderer {
    void* handle = GDI_Create();
    ~Renderer() { GDI_Delete(handle); }
};

// Writes the value low byte first. ItemRecordKeepsItsLayout confirms this order by copying the
// bytes into a gfx_text_item.
void PutInt(std::vector<uint8_t>& record, size_t offset, int32_t value)
{
    for (int i = 0; i < 4; ++i)
        record[offset + i] = static_cast<uint8_t>(uint32_t(value) >> (8 * i));
}

// Writes each UTF-16 unit as two bytes, low byte first, with no terminator. The zero-filled record
// supplies one unless the text fills its field.
void PutText(std::vector<uint8_t>& record, size_t offset, std::u16string_view text)
{
    for (size_t i = 0; i < text.size(); ++i) {
        record[offset + 2 * i] = static_cast<uint8_t>(text[i] & 0xFF);
        record[offset + 2 * i + 1] = static_cast<uint8_t>(text[i] >> 8);
    }
}

// One text item laid out byte by byte at the offsets LibKAD writes.
std::vector<uint8_t> RawItem(std::u16string_view text, int32_t x, int32_t y, int32_t right, int32_t bottom,
                             int32_t height, int32_t weight, uint8_t charset, std::u16string_view face)
{
    // 420 zero bytes, the size asserted for gfx_text_item. The 92-byte font record starts at
    // offset 28, so lfHeight sits at 28 and the face name at 56. The last four bytes carry alpha
    // 255, and the colour stays zero.
    std::vector<uint8_t> record(420, 0);
    PutInt(record, 4, x);
    PutInt(record, 8, y);
    PutInt(record, 12, right);
    PutInt(record, 16, bottom);
    PutInt(record, 28, height);       // lfHeight
    PutInt(record, 28 + 16, weight);  // lfWeight
    record[28 + 23] = charset;        // lfCharSet
    PutText(record, 28 + 28, face);   // lfFaceName
    PutText(record, 120, text);
    PutInt(record, 416, 255);
    return record;
}

struct FrontItem {
    std::u16string_view text;
    int32_t x, y, right, bottom, height, weight;
    uint8_t charset;
    std::u16string_view face;
};

// Items whose right is 0 have no wrap box. Only one item carries a box, and its wrapping is
// checked by DrawsTheFrontItemsAndThePhoto.
const FrontItem kFront[] = {
    {u"张   三", 115, 45, 0, 0, 33, 400, 134, u"方正黑体简体"},
    {u"男", 115, 100, 0, 0, 29, 400, 134, u"方正黑体简体"},
    {u"汉", 255, 100, 0, 0, 29, 400, 134, u"方正黑体简体"},
    {u"1990", 115, 155, 0, 0, 29, 400, 0, u"方正黑体简体"},
    {u"1", 223, 155, 0, 0, 29, 400, 0, u"方正黑体简体"},
    {u"5", 287, 155, 0, 0, 29, 400, 0, u"方正黑体简体"},
    {u"北京市海淀区中关村南大街甲十二号院三号楼二单元一零一室", 115, 215, 405, 400, 29, 400, 134, u"方正黑体简体"},
    {u"110108199001050012", 228, 352, 0, 0, 33, 700, 0, u"OCR-B 10 BT"},
};

// Records are appended back to back, in the same order the array is walked.
std::vector<uint8_t> FrontRecords()
{
    std::vector<uint8_t> records;
    for (const FrontItem& item : kFront) {
        const std::vector<uint8_t> raw = RawItem(item.text, item.x, item.y, item.right, item.bottom, item.height,
                                                 item.weight, item.charset, item.face);
        records.insert(records.end(), raw.begin(), raw.end());
    }
    return records;
}

// Valid only while records lives; it holds whole 420-byte items.
const gfx_text_item* AsItems(const std::vector<uint8_t>& records)
{
    return reinterpret_cast<const gfx_text_item*>(records.data());
}

// A photo stand-in: a blue square on a yellow ground, 102 x 126 like a card photo.
std::string WritePhoto(const std::filesystem::path& path)
{
    Canvas photo(102, 126, {0, 220, 250});
    for (int32_t y = 40; y < 90; ++y) {
        for (int32_t x = 30; x < 72; ++x)
            std::memcpy(photo.dib().Pixel(x, y), "\xC0\x20\x10", 3);
    }
    photo.savePng(path);
    return path.string();
}

// Runs the interpreter named by VELM_PYTHON with Pillow and prints width, height and the R, G, B
// values of one pixel on one line. The result is empty when the pipe cannot be opened.
std::string PillowPixel(const std::filesystem::path& png, int x, int y)
{
    const std::string command = std::string(VELM_PYTHON) +
                                " -c \"import sys; from PIL import Image; im = Image.open(sys.argv[1]).convert('RGB'); "
                                "print(im.size[0], im.size[1], *im.getpixel((int(sys.argv[2]), int(sys.argv[3]))))\" " +
                                png.string() + " " + std::to_string(x) + " " + std::to_string(y);
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[128];
        while (fgets(buffer, sizeof buffer, pipe) != nullptr)
            output += buffer;
        pclose(pipe);
    }
    return output;
}

TEST(CardRenderer, ItemRecordKeepsItsLayout)
{
    EXPECT_EQ(sizeof(gfx_text_item), 420u);
    EXPECT_EQ(sizeof(gfx_logfont), 92u);
    const std::vector<uint8_t> raw = RawItem(u"测试", 11, 22, 33, 44, 29, 700, 134, u"OCR-B 10 BT");
    gfx_text_item item;
    std::memcpy(&item, raw.data(), sizeof item);
    EXPECT_EQ(item.left, 11);
    EXPECT_EQ(item.top, 22);
    EXPECT_EQ(item.right, 33);
    EXPECT_EQ(item.bottom, 44);
    EXPECT_EQ(item.font.lfHeight, 29);
    EXPECT_EQ(item.font.lfWeight, 700);
    EXPECT_EQ(item.font.lfCharSet, 134);
    EXPECT_EQ(std::u16string(item.font.lfFaceName), u"OCR-B 10 BT");
    EXPECT_EQ(std::u16string(item.text), u"测试");
    EXPECT_EQ(item.color, 0u);
    EXPECT_EQ(item.alpha, 255);
}

TEST(CardRenderer, DrawsTheFrontItemsAndThePhoto)
{
    gfxtest::ScratchDir scratch;
    const std::string photo = WritePhoto(scratch.file("id_header.png"));
    Renderer renderer;
    // Startup must succeed before any render; LifecycleCodes shows a render without it returns
    // GFX_ERROR_NOT_STARTED.
    ASSERT_EQ(GDI_Startup(renderer.handle, kWidth, kHeight, 0), GFX_OK);
    Canvas card(kWidth, kHeight, kTemplate);
    const std::vector<uint8_t> records = FrontRecords();
    // 8 is the number of kFront records concatenated by FrontRecords.
    ASSERT_EQ(
        GDI_RenderEx(renderer.handle, kWidth, kHeight, card.pixels(), 8, AsItems(records), &kPhotoBox, photo.c_str()),
        GFX_OK);
    EXPECT_TRUE(card.fenceIntact());

    for (const FrontItem& item : kFront) {
        SCOPED_TRACE(testing::Message() << item.x << "," << item.y);
        // An item without a box is searched from its x to the right edge, and from its y down one
        // line's height plus 2. A boxed item uses its own right and bottom.
        const int32_t right = item.right != 0 ? item.right : kWidth - 1;
        const int32_t bottom = item.right != 0 ? item.bottom : item.y + item.height + 2;
        const Box ink = card.changedWithin({item.x - 1, item.y - 1, right, bottom});
        ASSERT_FALSE(ink.empty());
        // Ink has to begin within half a line height of the item's origin on both axes.
        EXPECT_LE(ink.left, item.x + item.height / 2);
        EXPECT_LE(ink.top, item.y + item.height / 2);
    }
    // The address wraps in its box onto more than one line (the ID number
    // below it starts at y 352).
    const Box address = card.changedWithin({115, 215, 417, 351});
    EXPECT_LE(address.right, 405);
    EXPECT_LE(address.bottom, 400);
    // Ink taller than one 29-pixel line plus 20 pixels means the address wrapped at least once.
    EXPECT_GT(address.height(), 29 + 20);

    // The photo fills its box (102 x 126 scales to 214 x 264), centred.
    const Box photoInk =
        card.changedWithin({kPhotoBox.left - 5, kPhotoBox.top - 5, kPhotoBox.right + 5, kPhotoBox.bottom + 5});
    // The left edge lands exactly on the box and the right edge on right minus 1, so the scaled
    // photo spans the full width. Vertically it only has to stay inside.
    EXPECT_EQ(photoInk.left, kPhotoBox.left);
    EXPECT_EQ(photoInk.right, kPhotoBox.right - 1);
    EXPECT_GE(photoInk.top, kPhotoBox.top);
    EXPECT_LE(photoInk.bottom, kPhotoBox.bottom - 1);
    // (525, 182) lies inside the scaled square and (430, 60) on its ground, so both colours must
    // come through unchanged.
    EXPECT_EQ(card.at(525, 182), (gfxtest::Bgr{0xC0, 0x20, 0x10}));
    EXPECT_EQ(card.at(430, 60), (gfxtest::Bgr{0, 220, 250}));

    // Read back by an independent decoder.
    const std::filesystem::path png = gfxtest::PictureFolder() / "card-front.png";
    card.savePng(png);
    // Pillow reports R, G, B while the canvas stores B, G, R, so the expected triples are the
    // canvas values reversed.
    EXPECT_EQ(PillowPixel(png, 525, 182), "674 425 16 32 192\n");
    EXPECT_EQ(PillowPixel(png, 5, 5), "674 425 246 242 236\n");
    EXPECT_EQ(GDI_Cleanup(renderer.handle), GFX_OK);
}

TEST(CardRenderer, UnreadablePhotoStillDrawsTheItems)
{
    gfxtest::ScratchDir scratch;
    const std::filesystem::path notAPicture = scratch.file("id_header.png");
    std::FILE* file = std::fopen(notAPicture.c_str(), "wb");
    std::fputs("not a picture", file);
    std::fclose(file);
    Renderer renderer;
    ASSERT_EQ(GDI_Startup(renderer.handle, kWidth, kHeight, 0), GFX_OK);
    // An unreadable file and a missing path must both give GFX_ERROR_PHOTO_UNREADABLE. In both
    // cases the text items are still drawn and the photo box stays untouched.
    for (const std::string& path : {notAPicture.string(), scratch.file("missing.png").string()}) {
        SCOPED_TRACE(path);
        Canvas card(kWidth, kHeight, kTemplate);
        const std::vector<uint8_t> records = FrontRecords();
        EXPECT_EQ(GDI_RenderEx(renderer.handle, kWidth, kHeight, card.pixels(), 8, AsItems(records), &kPhotoBox,
                               path.c_str()),
                  GFX_ERROR_PHOTO_UNREADABLE);
        EXPECT_FALSE(card.changedWithin({115, 45, 300, 80}).empty());
        EXPECT_TRUE(
            card.changedWithin({kPhotoBox.left, kPhotoBox.top, kPhotoBox.right - 1, kPhotoBox.bottom - 1}).empty());
    }
}

TEST(CardRenderer, BackItemsWithoutPhoto)
{
    Renderer renderer;
    ASSERT_EQ(GDI_Startup(renderer.handle, kWidth, kHeight, 0), GFX_OK);
    std::vector<uint8_t> records = RawItem(u"北京市公安局海淀分局", 275, 303, 0, 0, 29, 400, 134, u"方正黑体简体");
    const std::vector<uint8_t> validity = RawItem(u"2015.03.04-长期", 275, 358, 0, 0, 29, 400, 134, u"方正黑体简体");
    records.insert(records.end(), validity.begin(), validity.end());
    Canvas card(kWidth, kHeight, kTemplate);
    // Passing null for the photo box and path draws text only and returns GFX_OK.
    ASSERT_EQ(GDI_RenderEx(renderer.handle, kWidth, kHeight, card.pixels(), 2, AsItems(records), nullptr, nullptr),
              GFX_OK);
    const Box ink = card.changed();
    EXPECT_GE(ink.left, 274);
    EXPECT_GE(ink.top, 302);
    // Bottom bound: the second item's top plus one 29-pixel line and one pixel of slack.
    EXPECT_LE(ink.bottom, 358 + 29 + 1);
    card.savePng(gfxtest::PictureFolder() / "card-back.png");
}

TEST(CardRenderer, MissingFontMakesStartupFail)
{
    gfxtest::ScratchDir empty;
    Renderer renderer;
    {
        // Points the font directory at an empty folder for this block only. Startup therefore
        // finds no face, and a render after the failed start reports not started.
        velm::test::ScopedVariable noFonts("VELM_GFX_FONT_DIR", empty.path().string());
        EXPECT_EQ(GDI_Startup(renderer.handle, kWidth, kHeight, 0), GFX_ERROR_FONT_MISSING);
        Canvas card(kWidth, kHeight);
        EXPECT_EQ(GDI_RenderEx(renderer.handle, kWidth, kHeight, card.pixels(), 0, nullptr, nullptr, nullptr),
                  GFX_ERROR_NOT_STARTED);
    }
    // Once the variable is restored, the same handle starts, so a failed start leaves the handle
    // usable.
    EXPECT_EQ(GDI_Startup(renderer.handle, kWidth, kHeight, 0), GFX_OK);
}

TEST(CardRenderer, LifecycleCodes)
{
    Renderer renderer;
    Canvas card(kWidth, kHeight);
    gfx_text_item item{};
    EXPECT_EQ(GDI_RenderEx(renderer.handle, kWidth, kHeight, card.pixels(), 0, nullptr, nullptr, nullptr),
              GFX_ERROR_NOT_STARTED);
    // A non-zero last argument and a zero width are both rejected before the renderer starts.
    EXPECT_EQ(GDI_Startup(renderer.handle, kWidth, kHeight, 1), GFX_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(GDI_Startup(renderer.handle, 0, kHeight, 0), GFX_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(GDI_Startup(renderer.handle, kWidth, kHeight, 0), GFX_OK);
    // A second start without Cleanup is rejected.
    EXPECT_EQ(GDI_Startup(renderer.handle, kWidth, kHeight, 0), GFX_ERROR_ALREADY_STARTED);
    // A null pixel buffer, a negative count, and a positive count with null items are each
    // rejected.
    EXPECT_EQ(GDI_RenderEx(renderer.handle, kWidth, kHeight, nullptr, 0, nullptr, nullptr, nullptr),
              GFX_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(GDI_RenderEx(renderer.handle, kWidth, kHeight, card.pixels(), -1, &item, nullptr, nullptr),
              GFX_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(GDI_RenderEx(renderer.handle, kWidth, kHeight, card.pixels(), 1, nullptr, nullptr, nullptr),
              GFX_ERROR_INVALID_ARGUMENT);
    // An all-zero item (no face, no text) draws nothing and is no error.
    EXPECT_EQ(GDI_RenderEx(renderer.handle, kWidth, kHeight, card.pixels(), 1, &item, nullptr, nullptr), GFX_OK);
    EXPECT_EQ(card.changedCount(), 0u);
    // After Cleanup, rendering reports not started again, as it did before the first start.
    EXPECT_EQ(GDI_Cleanup(renderer.handle), GFX_OK);
    EXPECT_EQ(GDI_RenderEx(renderer.handle, kWidth, kHeight, card.pixels(), 0, nullptr, nullptr, nullptr),
              GFX_ERROR_NOT_STARTED);
    // A null handle is rejected by every entry point, including Delete.
    EXPECT_EQ(GDI_Startup(nullptr, kWidth, kHeight, 0), GFX_ERROR_INVALID_HANDLE);
    EXPECT_EQ(GDI_RenderEx(nullptr, kWidth, kHeight, card.pixels(), 0, nullptr, nullptr, nullptr),
              GFX_ERROR_INVALID_HANDLE);
    EXPECT_EQ(GDI_Cleanup(nullptr), GFX_ERROR_INVALID_HANDLE);
    EXPECT_EQ(GDI_Delete(nullptr), GFX_ERROR_INVALID_HANDLE);
}

TEST(CardRenderer, TextWithoutTerminatorStopsAtTheRecordEnd)
{
    Renderer renderer;
    ASSERT_EQ(GDI_Startup(renderer.handle, kWidth, kHeight, 0), GFX_OK);
    // Text and face name fill their entire fields with no terminating zero.
    gfx_text_item item{};
    item.left = 5;
    item.top = 5;
    item.font.lfHeight = 12;
    std::fill(std::begin(item.text), std::end(item.text), u'字');
    std::fill(std::begin(item.font.lfFaceName), std::end(item.font.lfFaceName), u'x');
    Canvas card(kWidth, kHeight);
    // A face name of 32 'x' is no installed face.
    EXPECT_EQ(GDI_RenderEx(renderer.handle, kWidth, kHeight, card.pixels(), 1, &item, nullptr, nullptr),
              GFX_ERROR_FONT_MISSING);
    // An empty face name is accepted, and the render of the same unterminated text succeeds.
    item.font.lfFaceName[0] = u'\0';
    EXPECT_EQ(GDI_RenderEx(renderer.handle, kWidth, kHeight, card.pixels(), 1, &item, nullptr, nullptr), GFX_OK);
    EXPECT_TRUE(card.fenceIntact());
}

}  // namespace
