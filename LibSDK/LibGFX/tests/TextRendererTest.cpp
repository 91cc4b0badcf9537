// Text really lands where it is asked to go, in the colour asked for, and
// never outside the bitmap.
#include "Errors.h"
#include "GfxTestSupport.h"
#include "TextRenderer.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace velm::gfx;
using gfxtest::Box;
using gfxtest::Canvas;

namespace {

// Runs body and returns the code of a CodedFailure it throws, or GFX_OK if it returns; any other
// exception passes through.
int32_t CodeOf(const std::function<void()>& body)
{
    try {
        body();
    } catch (const velm::exports::CodedFailure& failure) {
        return failure.Code();
    }
    return GFX_OK;
}

TextStyle Black(int32_t height)
{
    // Only the height is set; colour and the other fields keep TextStyle's defaults.
    TextStyle style;
    style.height = height;
    return style;
}

struct Sample {
    const char* name;
    const char16_t* face;
    const char16_t* text;
};

// Pairs each face with text it must cover: Chinese in the card face, Latin and mixed lines in
// kChineseFace, and ID digits in the card number face.
const Sample kSamples[] = {
    {"chinese", kCardChineseFace, u"公民身份号码"},
    {"latin", kChineseFace, u"Velm Document 2026"},
    {"mixed", kChineseFace, u"北京 Haidian 100080"},
    {"ocr_digits", kCardNumberFace, u"11010519491231002X"},
};

TEST(TextRenderer, DrawsGlyphPixelsInsideTheMeasuredBox)
{
    TextRenderer renderer{FontLocator()};
    for (const Sample& sample : kSamples) {
        SCOPED_TRACE(sample.name);
        Canvas canvas(600, 120);
        const TextStyle style = Black(40);
        const TextExtent extent = renderer.Measure(sample.face, sample.text, style);
        renderer.Draw(canvas.dib(), sample.face, sample.text, style, {20, 30});
        const Box ink = canvas.changed();
        ASSERT_FALSE(ink.empty());
        // Ink must lie in the measured box from the origin (20, 30), with one pixel of slack; a
        // measured width of 300.4 allows ink up to x 321.
        EXPECT_GE(ink.left, 19);
        EXPECT_GE(ink.top, 29);
        EXPECT_LE(ink.bottom, 30 + 40 + 1);
        EXPECT_LE(ink.right, 20 + std::lround(extent.width) + 1);
        // The ink fills most of the line, so real glyphs were drawn.
        EXPECT_GT(ink.width(), extent.width * 0.8);
        EXPECT_GT(ink.height(), 40 * 0.4);
        // More changed pixels than two per ink column, so the box is not framed by a few stray
        // dots.
        EXPECT_GT(canvas.changedCount(), size_t(ink.width()) * 2);
        canvas.savePng(gfxtest::PictureFolder() / (std::string("text-") + sample.name + ".png"));
    }
}

TEST(TextRenderer, FullyCoveredPixelsBlendColourWithAlpha)
{
    struct Case {
        gfxtest::Bgr background;
        uint8_t red, green, blue, alpha;
        gfxtest::Bgr expected;  // a pixel the glyph covers completely
    };
    // The expectations follow background + (colour − background) × alpha / 255. Over white at
    // alpha 128, the 255 channels drop to 127. Over black, white text at alpha 128 gives 128.
    const Case cases[] = {
        {{255, 255, 255}, 255, 0, 0, 255, {0, 0, 255}},   {{255, 255, 255}, 255, 0, 0, 128, {127, 127, 255}},
        {{0, 0, 0}, 255, 255, 255, 128, {128, 128, 128}}, {{0, 0, 0}, 0, 200, 100, 255, {100, 200, 0}},
        {{40, 80, 120}, 0, 0, 0, 0, {40, 80, 120}},
    };
    TextRenderer renderer{FontLocator()};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.alpha));
        Canvas canvas(140, 140, c.background);
        TextStyle style = Black(120);
        style.red = c.red;
        style.green = c.green;
        style.blue = c.blue;
        style.alpha = c.alpha;
        // A full block covers whole pixels in its middle.
        renderer.Draw(canvas.dib(), kChineseFace, u"\u2588", style, {10, 10});
        const Box ink = canvas.changed();
        // At alpha 0 nothing is drawn and the ink box is empty, so the canvas centre is checked to
        // still hold the background.
        const int32_t midX = c.alpha == 0 ? 70 : (ink.left + ink.right) / 2;
        const int32_t midY = c.alpha == 0 ? 70 : (ink.top + ink.bottom) / 2;
        EXPECT_EQ(canvas.at(midX, midY), c.expected);
        if (c.alpha == 0) {
            EXPECT_TRUE(ink.empty());
        }
    }
}

TEST(TextRenderer, QuarterTurnSwapsTheTextBoxAndTurnsCounterClockwise)
{
    TextRenderer renderer{FontLocator()};
    const std::u16string text = u"ABCDEFGH 文字";
    Canvas level(500, 500);
    Canvas turned(500, 500);
    TextStyle style = Black(36);
    renderer.Draw(level.dib(), kChineseFace, text, style, {100, 250});
    style.angle = 90;
    renderer.Draw(turned.dib(), kChineseFace, text, style, {100, 250});
    const Box flat = level.changed();
    const Box upright = turned.changed();
    // A quarter turn swaps the ink box's width and height, within 3 pixels.
    EXPECT_NEAR(upright.width(), flat.height(), 3);
    EXPECT_NEAR(upright.height(), flat.width(), 3);
    // Turned about its top-left corner, the line now runs upwards from it.
    EXPECT_LE(upright.bottom, 251);
    EXPECT_GE(upright.left, 99);
    turned.savePng(gfxtest::PictureFolder() / "text-quarter-turn.png");
}

TEST(TextRenderer, NeverWritesOutsideTheBitmap)
{
    struct Case {
        double x, y, angle;
    };
    // Origins left of, above, right of and below the bitmap, far outside it, and at ±1e9, at
    // several angles including negative ones; only the guards and padding are checked.
    const Case cases[] = {
        {-30, 10, 0}, {80, -15, 0}, {90, 50, 0},    {10, 45, 0},     {-500, -500, 0},
        {50, 28, 45}, {0, 0, 180},  {100, 56, 270}, {1e9, -1e9, 30}, {-5, 60, -135},
    };
    TextRenderer renderer{FontLocator()};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " at " << c.angle);
        Canvas canvas(101, 57);  // 303-byte rows: one padding byte each
        TextStyle style = Black(30);
        style.angle = c.angle;
        renderer.Draw(canvas.dib(), kChineseFace, u"边缘 Edge 边缘", style, {c.x, c.y});
        EXPECT_TRUE(canvas.fenceIntact());
    }
}

TEST(TextRenderer, WrapsInsideItsBox)
{
    struct Case {
        const char* name;
        const char16_t* text;
        WrapBox box;
        int minLines;
    };
    // Each box is {width, height}; a height of 40 leaves room for just one 29-pixel line, so the
    // lines below it are dropped.
    const Case cases[] = {
        {"chinese address", u"北京市海淀区中关村南大街甲十二号院三号楼二单元一零一室", {290, 185}, 2},
        {"latin words", u"alpha beta gamma delta epsilon zeta eta theta", {200, 300}, 3},
        {"one word wider than the box", u"ABCDEFGHIJKLMNOPQRSTUVWXYZ", {150, 300}, 2},
        {"lines below the box dropped", u"北京市海淀区中关村南大街甲十二号院三号楼二单元一零一室", {290, 40}, 1},
    };
    TextRenderer renderer{FontLocator()};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas canvas(500, 400);
        const TextStyle style = Black(29);
        renderer.Draw(canvas.dib(), kChineseFace, c.text, style, {115, 20}, c.box);
        const Box ink = canvas.changed();
        ASSERT_FALSE(ink.empty());
        EXPECT_LE(ink.right, 115 + c.box.width);
        EXPECT_LE(ink.bottom, 20 + c.box.height);
        // n lines of height 29 must span at least 29 × (n − 1) + 15 pixels, e.g. 73 pixels for 3
        // lines.
        EXPECT_GE(ink.height(), 29 * (c.minLines - 1) + 15);
        const TextExtent extent = renderer.Measure(kChineseFace, c.text, style, c.box);
        // Measuring with the same box must report a width that also fits in it.
        EXPECT_LE(extent.width, c.box.width);
    }
}

TEST(TextRenderer, ExplicitLineBreaksStartNewLines)
{
    TextRenderer renderer{FontLocator()};
    const TextStyle style = Black(30);
    const TextExtent one = renderer.Measure(kChineseFace, u"第一行", style);
    // \n and \r\n each break once, giving three equal lines: the width matches one line, and the
    // height is at least 2.5 times one line's.
    const TextExtent three = renderer.Measure(kChineseFace, u"第一行\n第二行\r\n第三行", style);
    EXPECT_NEAR(three.width, one.width, 0.5);
    EXPECT_GE(three.height, one.height * 2.5);
}

TEST(TextRenderer, BoldDrawsHeavierStrokes)
{
    TextRenderer renderer{FontLocator()};
    Canvas regular(700, 80);
    Canvas bold(700, 80);
    TextStyle style = Black(33);
    renderer.Draw(regular.dib(), kCardNumberFace, u"110105194912310021", style, {10, 10});
    style.bold = true;
    renderer.Draw(bold.dib(), kCardNumberFace, u"110105194912310021", style, {10, 10});
    // Bold must change over 10 % more pixels, e.g. more than 1100 where regular changes 1000.
    EXPECT_GT(bold.changedCount(), regular.changedCount() * 11 / 10);
}

TEST(TextRenderer, MissingFaceIsAnErrorNeverABlank)
{
    gfxtest::ScratchDir empty;
    struct Case {
        const char* name;
        std::string folder;
        const char16_t* face;
    };
    // An empty folder has no faces at all, while "" uses the default locator, which has no face of
    // that name.
    const Case cases[] = {
        {"no fonts in the folder", empty.path().string(), kCardChineseFace},
        {"no fonts in the folder, numbers", empty.path().string(), kCardNumberFace},
        {"face not installed", "", u"No Such Face Velm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextRenderer renderer{FontLocator(c.folder)};
        Canvas canvas(100, 50);
        EXPECT_EQ(CodeOf([&] {
                      renderer.Draw(canvas.dib(), c.face, u"文字", Black(20), {0, 0});
                  }),
                  GFX_ERROR_FONT_MISSING);
        // Preload fails with the same code as Draw for the same face.
        EXPECT_EQ(CodeOf([&] { renderer.Preload(c.face); }), GFX_ERROR_FONT_MISSING);
    }
}

TEST(FontLocator, CardFacesMapToTheInstalledOnes)
{
    const FontLocator fonts;
    // An empty face name resolves to the same file as the card Chinese face.
    EXPECT_NE(fonts.Find(kCardChineseFace).path.find("wqy-zenhei"), std::string::npos);
    EXPECT_NE(fonts.Find(u"").path.find("wqy-zenhei"), std::string::npos);
    EXPECT_NE(fonts.Find(kCardNumberFace).path.find("OCRB.otf"), std::string::npos);
}

TEST(FontLocator, FolderOfItsOwnIsUsedAlone)
{
    gfxtest::ScratchDir folder;
    const std::string zenhei = FontLocator().Find(kChineseFace).path;
    // Given a folder, the locator searches only there: the card Chinese face maps to the copy, and
    // the number face is missing although it is installed elsewhere.
    std::filesystem::copy_file(zenhei, folder.file("own.ttc"));
    const FontLocator own(folder.path().string());
    EXPECT_EQ(own.Find(kCardChineseFace).path, folder.file("own.ttc").string());
    EXPECT_EQ(CodeOf([&] { own.Find(kCardNumberFace); }), GFX_ERROR_FONT_MISSING);
}

TEST(TextRenderer, HeightsOutOfRangeAreRefused)
{
    TextRenderer renderer{FontLocator()};
    Canvas canvas(50, 50);
    // A zero height and heights of ±4001 are refused with an invalid argument code.
    for (int32_t height : {0, 4001, -4001}) {
        SCOPED_TRACE(height);
        EXPECT_EQ(CodeOf([&] {
                      renderer.Draw(canvas.dib(), kChineseFace, u"A", Black(height), {0, 0});
                  }),
                  GFX_ERROR_INVALID_ARGUMENT);
    }
}

}  // namespace
