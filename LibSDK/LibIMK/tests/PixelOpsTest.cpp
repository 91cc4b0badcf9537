// Scaling, clipping, grey to colour and white to transparent on small
// synthetic DIBs, checked pixel by pixel.
#include "ImkTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>

using namespace imktest;

namespace {

// A 24-bit DIB of one row or column of grey levels (all channels equal).
Dib greyLine(const std::vector<int>& levels, bool vertical)
{
    // The line holds n pixels, so the DIB is n by 1 or 1 by n; for example, {10, 20, 30} laid
    // horizontally gives width 3 and height 1.
    const int32_t n = static_cast<int32_t>(levels.size());
    Dib dib(24, vertical ? 1 : n, vertical ? n : 1);
    for (int32_t i = 0; i < n; ++i) {
        const uint8_t v = static_cast<uint8_t>(levels[i]);
        // The same level goes into all three channels, so any mixing of channels in the scaler
        // shows up as drift in lineOf.
        dib.set(vertical ? 0 : i, vertical ? i : 0, v, v, v);
    }
    return dib;
}

// Reads count 3-byte pixels from a scaled line. Horizontal pixels sit next to each other (i * 3
// bytes apart), while vertical ones are one padded row apart (strideOf(1, 3) bytes). Only the
// first channel is kept once all three have been checked to be equal.
std::vector<int> lineOf(const uint8_t* pixels, int32_t count, bool vertical)
{
    std::vector<int> out;
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* px = pixels + (vertical ? strideOf(1, 3) * i : i * 3);
        EXPECT_TRUE(px[0] == px[1] && px[1] == px[2]) << "channels drifted apart at " << i;
        out.push_back(px[0]);
    }
    return out;
}

// levels is the input line, target is the output length, filter goes straight to IMK_RGB_SCALE,
// and expected is the line that must come out.
struct ScaleCase {
    const char* name;
    std::vector<int> levels;
    int32_t target;
    int32_t filter;
    std::vector<int> expected;
};
// Lets gtest name a failing case by its name field instead of dumping the vectors.
void PrintTo(const ScaleCase& c, std::ostream* os)
{
    *os << c.name;
}

class ScaleLine : public testing::TestWithParam<ScaleCase> {};

// Each case runs along both axes: the two passes must agree.
TEST_P(ScaleLine, GivesTheExpectedLevels)
{
    const ScaleCase& c = GetParam();
    Instance kit;
    // The target replaces the width in the horizontal pass and the height in the vertical pass;
    // the other side stays 1.
    for (bool vertical : {false, true}) {
        const Dib dib = greyLine(c.levels, vertical);
        void* out = nullptr;
        ASSERT_EQ(IMK_RGB_SCALE(kit.get(), dib.width, dib.height, dib.pixels.data(), vertical ? 1 : c.target,
                                vertical ? c.target : 1, &out, c.filter),
                  IMK_OK);
        UtkBlock scaled = adopt(out);
        EXPECT_EQ(lineOf(scaled.get(), c.target, vertical), c.expected) << (vertical ? "vertical" : "horizontal");
    }
}

// Filter 1 shrinks by area and enlarges by interpolation. Area halving of {0,100,200,100} gives
// (0+100)/2=50 and (200+100)/2=150. For three to two, each output covers 1.5 inputs: (0 +
// 90*0.5)/1.5 = 30 and (90*0.5 + 180)/1.5 = 150. Doubling {0,200} maps output centres to source
// positions -0.25, 0.25, 0.75 and 1.25; clamping the ends gives 0, 50, 150, 200.
INSTANTIATE_TEST_SUITE_P(
    Filters, ScaleLine,
    testing::Values(ScaleCase{"nearest_doubles", {10, 20, 30}, 6, 0, {10, 10, 20, 20, 30, 30}},
                    ScaleCase{"nearest_halves_takes_centres", {10, 20, 30, 40}, 2, 0, {20, 40}},
                    ScaleCase{"area_halves_averages_pairs", {0, 100, 200, 100}, 2, 1, {50, 150}},
                    ScaleCase{"area_three_to_two_shares_the_middle", {0, 90, 180}, 2, 1, {30, 150}},
                    ScaleCase{"area_to_one_is_the_mean", {0, 60, 120, 180, 240}, 1, 1, {120}},
                    ScaleCase{"bilinear_doubles_between_centres", {0, 200}, 4, 1, {0, 50, 150, 200}},
                    ScaleCase{"same_size_is_a_copy", {3, 7, 250}, 3, 1, {3, 7, 250}}),
    [](const testing::TestParamInfo<ScaleCase>& info) { return std::string(info.param.name); });

// Flat colour must stay exactly flat at awkward ratios, and row padding
// (filled with a marker) must never leak in.
TEST(Scale, FlatColourStaysFlatAtAnyRatio)
{
    Instance kit;
    // Each entry is source width, source height, target width, target height. The set mixes a
    // shrink, a growth, a stretch one way and squeeze the other, and a 1 by 1 source blown up to 6
    // by 2.
    const std::vector<std::array<int32_t, 4>> sizes{{7, 5, 3, 4}, {3, 4, 10, 9}, {13, 3, 5, 11}, {1, 1, 6, 2}};
    for (const auto& [w, h, nw, nh] : sizes)
        for (int32_t filter : {0, 1}) {
            Dib dib(24, w, h);
            dib.fill(17, 133, 250);
            void* out = nullptr;
            ASSERT_EQ(IMK_RGB_SCALE(kit.get(), w, h, dib.pixels.data(), nw, nh, &out, filter), IMK_OK);
            UtkBlock scaled = adopt(out);
            for (int32_t y = 0; y < nh; ++y)
                for (int32_t x = 0; x < nw; ++x) {
                    // Each output row starts strideOf(nw, 3) bytes after the last, so only pixel
                    // bytes are checked and padding is skipped.
                    const uint8_t* px = scaled.get() + strideOf(nw, 3) * y + x * 3;
                    // ASSERT stops at the first bad pixel, so a failure reports one position
                    // rather than every pixel of the image.
                    ASSERT_EQ((std::vector<int>{px[0], px[1], px[2]}), (std::vector<int>{17, 133, 250}))
                        << w << "x" << h << " -> " << nw << "x" << nh << " filter " << filter << " at " << x << ","
                        << y;
                }
        }
}

TEST(Scale, ChannelsAndOrientationSurviveAShrink)
{
    Instance kit;
    // Going from 8 by 6 to 2 by 2 with the area filter folds each 4 by 3 quadrant into exactly one
    // pixel, so any bleeding across quadrants, swapped rows or swapped channels changes a colour
    // below. Bytes are in B, G, R order, which is why red reads {0, 0, 255}.
    Dib dib = quadrantDib(24, 8, 6);
    void* out = nullptr;
    ASSERT_EQ(IMK_RGB_SCALE(kit.get(), 8, 6, dib.pixels.data(), 2, 2, &out, 1), IMK_OK);
    UtkBlock scaled = adopt(out);
    auto pixel = [&](int x, int y) {
        const uint8_t* px = scaled.get() + strideOf(2, 3) * y + x * 3;
        return std::vector<int>{px[0], px[1], px[2]};
    };
    EXPECT_EQ(pixel(0, 0), (std::vector<int>{0, 0, 255}));      // red, top-left
    EXPECT_EQ(pixel(1, 0), (std::vector<int>{0, 255, 0}));      // green, top-right
    EXPECT_EQ(pixel(1, 1), (std::vector<int>{255, 0, 0}));      // blue, bottom-right
    EXPECT_EQ(pixel(0, 1), (std::vector<int>{255, 255, 255}));  // white, bottom-left
}

// layout is the code passed to both IMK_DIB_CLIP and bytesPerPixel; x and y give the top-left
// corner of the clip.
struct ClipCase {
    int32_t layout;
    int32_t x, y, width, height;
};
void PrintTo(const ClipCase& c, std::ostream* os)
{
    *os << "layout " << c.layout << " " << c.x << "," << c.y << " " << c.width << "x" << c.height;
}

class ClipInside : public testing::TestWithParam<ClipCase> {};

TEST_P(ClipInside, CopiesTheRectangle)
{
    const ClipCase& c = GetParam();
    Instance kit;
    const Dib dib = gradientDib(c.layout, 11, 9);
    void* out = nullptr;
    ASSERT_EQ(IMK_DIB_CLIP(kit.get(), c.layout, 11, 9, dib.pixels.data(), c.x, c.y, c.width, c.height, &out), IMK_OK);
    UtkBlock clip = adopt(out);
    // Checks every byte of every pixel against the source at the offset position, with clip rows
    // strideOf(width, layout) bytes apart.
    const int bpp = bytesPerPixel(c.layout);
    for (int32_t y = 0; y < c.height; ++y)
        for (int32_t x = 0; x < c.width; ++x)
            for (int b = 0; b < bpp; ++b)
                ASSERT_EQ(clip[strideOf(c.width, c.layout) * y + x * bpp + b], dib.at(c.x + x, c.y + y)[b])
                    << x << "," << y;
}

// Covers an interior rectangle, the whole 11 by 9 image, the single bottom-right pixel (10, 8),
// and a full-height strip from x=3 that ends exactly at the right edge (3+8=11).
INSTANTIATE_TEST_SUITE_P(Layouts, ClipInside,
                         testing::Values(ClipCase{24, 2, 3, 5, 4}, ClipCase{4, 0, 0, 11, 9}, ClipCase{6, 10, 8, 1, 1},
                                         ClipCase{6, 1, 2, 7, 3}, ClipCase{3, 3, 0, 8, 9}));

TEST(Clip, RectanglesOutsideTheImageAreRefused)
{
    Instance kit;
    const Dib dib = gradientDib(24, 11, 9);
    // Each entry is x, y, w, h. The set has negative origins, rectangles one pixel past the right
    // edge (10+2=12) or the bottom edge (8+2=10), zero width or height, whole size plus one, and
    // INT32_MAX sizes where x+w overflows 32 bits and must still be refused.
    const std::vector<std::array<int32_t, 4>> outside{
        {-1, 0, 2, 2}, {0, -1, 2, 2}, {10, 0, 2, 1},  {0, 8, 1, 2},         {0, 0, 0, 1},
        {0, 0, 1, 0},  {0, 0, 12, 9}, {0, 0, 11, 10}, {5, 5, INT32_MAX, 1}, {5, 5, 1, INT32_MAX}};
    for (const auto& [x, y, w, h] : outside) {
        // Starts out as a non-null value, so the check below shows that a refused call clears it.
        void* out = reinterpret_cast<void*>(1);
        EXPECT_EQ(IMK_DIB_CLIP(kit.get(), 24, 11, 9, dib.pixels.data(), x, y, w, h, &out), IMK_ERROR_INVALID_ARGUMENT)
            << x << "," << y << " " << w << "x" << h;
        EXPECT_EQ(out, nullptr);
    }
}

TEST(GreyToRgb, RepeatsEachLevelAndSkipsPadding)
{
    Instance kit;
    Dib grey(6, 5, 3);  // 5 bytes of pixels in rows of 8
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 5; ++x)
            grey.set(x, y, static_cast<uint8_t>(x * 40 + y), 0, 0);
    void* out = nullptr;
    ASSERT_EQ(IMK_GRAY_To_RGB(kit.get(), 5, 3, grey.pixels.data(), &out), IMK_OK);
    UtkBlock bgr = adopt(out);
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 5; ++x) {
            const uint8_t* px = bgr.get() + strideOf(5, 3) * y + x * 3;
            const int level = x * 40 + y;
            EXPECT_EQ((std::vector<int>{px[0], px[1], px[2]}), (std::vector<int>{level, level, level}));
        }
}

// threshold goes to the call unchanged (0 picks the default). The fill colour is B, G, R, and the
// alpha of the result must fall within alphaMin to alphaMax.
struct TransparencyCase {
    const char* name;
    int32_t threshold;
    std::vector<int> bgr;
    int alphaMin, alphaMax;
    bool looksTheSameOverWhite;  // false where the pixel is meant to vanish
};
void PrintTo(const TransparencyCase& c, std::ostream* os)
{
    *os << c.name;
}

class WhiteToTransparent : public testing::TestWithParam<TransparencyCase> {};

// Partly transparent pixels, laid back over white, must look as they were.
TEST_P(WhiteToTransparent, AlphaAndColourOverWhite)
{
    const TransparencyCase& c = GetParam();
    Instance kit;
    // The image is filled with one colour and only its last pixel, (2, 1), is inspected.
    Dib dib(24, 3, 2);
    dib.fill(static_cast<uint8_t>(c.bgr[0]), static_cast<uint8_t>(c.bgr[1]), static_cast<uint8_t>(c.bgr[2]));
    void* out = nullptr;
    ASSERT_EQ(IMK_Background_White_To_Transparent(kit.get(), 3, 2, c.threshold, dib.pixels.data(), &out), IMK_OK);
    UtkBlock bgra = adopt(out);
    // Row 1 starts at strideOf(3, 4) and column 2 is 2 * 4 bytes into it.
    const uint8_t* px = bgra.get() + strideOf(3, 4) * 1 + 2 * 4;
    EXPECT_GE(px[3], c.alphaMin);
    EXPECT_LE(px[3], c.alphaMax);
    for (int ch = 0; ch < 3 && c.looksTheSameOverWhite; ++ch) {
        // Lays the result over white. For grey 210 with alpha 160, the stored channel has to be
        // about 183, since 183*160/255 + 255*95/255 ≈ 209.8, which is within the 1.5 allowed.
        const double overWhite = px[ch] * px[3] / 255.0 + 255.0 * (255 - px[3]) / 255.0;
        EXPECT_NEAR(overWhite, c.bgr[ch], 1.5) << "channel " << ch;
    }
    // A fully opaque pixel must keep its colour exactly, with no tolerance.
    if (px[3] == 255) {
        EXPECT_EQ((std::vector<int>{px[0], px[1], px[2]}), c.bgr);
    }
}

// With threshold 0, {230,240,250} vanishes with its lowest channel exactly at 230, while a single
// dark channel in {40,250,250} keeps the pixel opaque. Levels a little under the threshold fade
// in: 225 is faint and 210 is partly opaque, while {190,200,255} has dropped below the fading band
// and is opaque. A threshold of 200 moves the same behaviour down, so 210 vanishes and 184 is
// partly opaque.
INSTANTIATE_TEST_SUITE_P(
    Pixels, WhiteToTransparent,
    testing::Values(TransparencyCase{"white", 0, {255, 255, 255}, 0, 0, false},
                    TransparencyCase{"all_channels_at_default_threshold", 0, {230, 240, 250}, 0, 0, false},
                    TransparencyCase{"black_stays_opaque", 0, {0, 0, 0}, 255, 255, true},
                    TransparencyCase{"coloured_ink_stays_opaque", 0, {40, 250, 250}, 255, 255, true},
                    TransparencyCase{"just_below_threshold_is_faint", 0, {225, 255, 255}, 20, 60, true},
                    TransparencyCase{"anti_aliased_grey_is_partly_opaque", 0, {210, 210, 210}, 140, 180, true},
                    TransparencyCase{"below_the_soft_edge_is_opaque", 0, {190, 200, 255}, 255, 255, true},
                    TransparencyCase{"custom_threshold", 200, {210, 210, 210}, 0, 0, false},
                    TransparencyCase{"custom_threshold_edge", 200, {184, 184, 184}, 100, 155, true}),
    [](const testing::TestParamInfo<TransparencyCase>& info) { return std::string(info.param.name); });

TEST(WhiteToTransparentThreshold, ZeroMeansTheDefault230)
{
    Instance kit;
    const Dib dib = gradientDib(24, 16, 16);
    // Runs the same gradient once with threshold 0 and once with an explicit 230.
    void *first = nullptr, *second = nullptr;
    ASSERT_EQ(IMK_Background_White_To_Transparent(kit.get(), 16, 16, 0, dib.pixels.data(), &first), IMK_OK);
    ASSERT_EQ(IMK_Background_White_To_Transparent(kit.get(), 16, 16, 230, dib.pixels.data(), &second), IMK_OK);
    UtkBlock a = adopt(first), b = adopt(second);
    // Compares the whole BGRA buffer, all 16 rows of strideOf(16, 4) bytes, so the outputs must
    // match byte for byte.
    EXPECT_EQ(0, std::memcmp(a.get(), b.get(), strideOf(16, 4) * 16));
}

}  // namespace
