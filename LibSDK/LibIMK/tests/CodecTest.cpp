// Files written by LibIMK read back by Pillow and libtiff's tiffinfo, and
// files written by Pillow read by LibIMK.
#include "ImkTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>

using namespace imktest;

namespace {

// Picks the encoder that write() calls. TiffNone and TiffLzw both go to IMK_DIB_To_TIFF and differ
// only in the compression they pass.
enum class Writer { Bmp, Png, TiffNone, TiffLzw };

// Turns a Writer into one encoder call and returns that export's result code unchanged, so callers
// compare it with IMK_OK.
int32_t write(void* kit, Writer writer, const Dib& dib, const std::filesystem::path& file, int32_t xdpi, int32_t ydpi)
{
    // The UTF-16 copy is kept in a local so that the c_str() handed to the export stays valid for
    // the whole call.
    const std::u16string path = utf16(file);
    switch (writer) {
    case Writer::Bmp:
        return IMK_DIB_To_BMP(kit, dib.layout, dib.width, dib.height, dib.pixels.data(), path.c_str(), xdpi, ydpi);
    case Writer::Png:
        return IMK_DIB_To_PNG(kit, dib.layout, dib.width, dib.height, dib.pixels.data(), path.c_str(), xdpi, ydpi);
    case Writer::TiffNone:
    case Writer::TiffLzw:
        return IMK_DIB_To_TIFF(kit, dib.layout, dib.width, dib.height, dib.pixels.data(), path.c_str(),
                               writer == Writer::TiffNone ? IMK_TIFF_NONE : IMK_TIFF_LZW, xdpi, ydpi);
    }
    // This is reached only for a value outside the enum. -1 is among the codes IMK_GetErrorStr has
    // no text for, so it can never pass as IMK_OK.
    return -1;
}

// One lossless write-and-read-back case. layout and both dpi values go to the encoder. pilMode is
// the mode Pillow must report. format and bits are what LibIMK's own decoder must report for the
// file.
struct LosslessCase {
    const char* name;
    Writer writer;
    int32_t layout;
    int32_t xdpi;
    int32_t ydpi;
    const char* pilMode;
    int32_t format;
    int32_t bits;
};
void PrintTo(const LosslessCase& c, std::ostream* os)
{
    *os << c.name;
}

// Has no fixture state; each case builds its own Instance and ScratchDir inside the test body.
class LosslessRoundTrip : public testing::TestWithParam<LosslessCase> {};

// What LibIMK's own decoder must give back: BMP drops alpha, the others lay it over white.
std::vector<int> expectedBgr(const Dib& dib, int32_t x, int32_t y, bool alphaKept)
{
    // The pixel as written in the source DIB, in its own layout.
    const uint8_t* px = dib.at(x, y);
    // Layout 6 holds one grey byte per pixel, so the decoder is expected to repeat it into all
    // three channels.
    if (dib.layout == 6)
        return {px[0], px[0], px[0]};
    // Only an alpha of exactly 0 turns into white. Any other alpha value is expected to leave the
    // written colour as it was.
    if (dib.layout == 4 && alphaKept && px[3] == 0)
        return {255, 255, 255};
    return {px[0], px[1], px[2]};
}

// The 13×7 size gives 39 bytes per row in a 3-byte layout, so row padding is exercised as well as
// the pixels.
TEST_P(LosslessRoundTrip, PillowSeesSizeModeResolutionAndPixels)
{
    const LosslessCase& c = GetParam();
    Instance kit;
    ScratchDir scratch;
    const Dib dib = gradientDib(c.layout, 13, 7);
    // The ".img" extension names no format, so Pillow and LibIMK both have to recognise the file
    // from its bytes.
    const auto file = scratch.file(std::string(c.name) + ".img");
    ASSERT_EQ(write(kit.get(), c.writer, dib, file, c.xdpi, c.ydpi), IMK_OK);

    // The four corners and two interior points; corners catch flipped or shifted rows and columns.
    const std::vector<std::pair<int, int>> points{{0, 0}, {12, 0}, {0, 6}, {12, 6}, {3, 2}, {5, 4}};
    const PilReport pil = probeWithPil(file, points);
    EXPECT_EQ(pil.width, 13);
    EXPECT_EQ(pil.height, 7);
    EXPECT_EQ(pil.mode, c.pilMode);
    // The *_no_dpi cases pass 0 to the encoder and expect 0 back. The unequal-dpi PNG case checks
    // ydpi only here, through Pillow.
    EXPECT_EQ(pil.xdpi, c.xdpi);
    EXPECT_EQ(pil.ydpi, c.ydpi);
    for (const auto& [x, y] : points)
        EXPECT_EQ(pil.pixels.at({x, y}), expectedPilPixel(dib, x, y, c.pilMode)) << x << "," << y;

    const Decoded back = decodeFile(kit.get(), file);
    ASSERT_EQ(back.code, IMK_OK);
    // The decoder reports what the file holds, not the source layout. For example, bmp_bgra and
    // bmp_grey_no_dpi both come back as 24 bits because the BMP writer stores three bytes per
    // pixel.
    EXPECT_EQ(back.format, c.format);
    EXPECT_EQ(back.bits, c.bits);
    EXPECT_EQ(back.xdpi, c.xdpi);
    ASSERT_EQ(back.width, 13);
    ASSERT_EQ(back.height, 7);
    // Unlike the Pillow probes, every pixel is compared here.
    for (int32_t y = 0; y < 7; ++y)
        for (int32_t x = 0; x < 13; ++x) {
            const uint8_t* px = back.pixel(x, y);
            // The BMP writer drops alpha, so for BMP a transparent pixel keeps its colour instead
            // of turning white.
            EXPECT_EQ((std::vector<int>{px[0], px[1], px[2]}), expectedBgr(dib, x, y, c.writer != Writer::Bmp))
                << x << "," << y;
        }
}

// Going by the case names, layouts 24, 3 and 0 are all used for BGR sources, 4 for BGRA and 6 for
// grey. Each format is paired with at least one no-dpi case.
INSTANTIATE_TEST_SUITE_P(
    Formats, LosslessRoundTrip,
    testing::Values(LosslessCase{"bmp_bgr", Writer::Bmp, 24, 300, 300, "RGB", IMK_FORMAT_BMP, 24},
                    LosslessCase{"bmp_bgra", Writer::Bmp, 4, 150, 150, "RGB", IMK_FORMAT_BMP, 24},
                    LosslessCase{"bmp_grey_no_dpi", Writer::Bmp, 6, 0, 0, "RGB", IMK_FORMAT_BMP, 24},
                    LosslessCase{"png_bgr_unequal_dpi", Writer::Png, 3, 300, 600, "RGB", IMK_FORMAT_PNG, 24},
                    LosslessCase{"png_bgra", Writer::Png, 4, 96, 96, "RGBA", IMK_FORMAT_PNG, 32},
                    LosslessCase{"png_grey_no_dpi", Writer::Png, 6, 0, 0, "L", IMK_FORMAT_PNG, 8},
                    LosslessCase{"tiff_none_bgr", Writer::TiffNone, 0, 200, 200, "RGB", IMK_FORMAT_TIFF, 24},
                    LosslessCase{"tiff_none_bgra", Writer::TiffNone, 4, 200, 200, "RGBA", IMK_FORMAT_TIFF, 32},
                    LosslessCase{"tiff_lzw_grey", Writer::TiffLzw, 6, 400, 400, "L", IMK_FORMAT_TIFF, 8},
                    LosslessCase{"tiff_lzw_bgr_no_dpi", Writer::TiffLzw, 24, 0, 0, "RGB", IMK_FORMAT_TIFF, 24}),
    [](const testing::TestParamInfo<LosslessCase>& info) { return std::string(info.param.name); });

// Centres of the quadrants of quadrantDib(32, 24), with their RGB colour.
struct QuadrantProbe {
    // The sample point, placed at the centre of a quadrant so it stays away from the colour edges.
    int x, y;
    std::vector<int> rgb;
};
// quadrantDib(32, 24) has 16×12 quadrants, so their centres sit at x 8 or 24 and y 6 or 18. The
// order is top-left red, top-right green, bottom-right blue, bottom-left white.
const std::vector<QuadrantProbe> kQuadrants{
    {8, 6, {255, 0, 0}}, {24, 6, {0, 255, 0}}, {24, 18, {0, 0, 255}}, {8, 18, {255, 255, 255}}};

// Compares channel by channel within a tolerance. A size mismatch makes the ASSERT return from
// this helper only; the calling test goes on with the failure recorded.
void expectNear(const std::vector<int>& actual, const std::vector<int>& expected, int tolerance,
                const std::string& where)
{
    ASSERT_EQ(actual.size(), expected.size()) << where;
    for (size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], tolerance) << where << " channel " << i;
}

// Integer luma with weights of 0.299, 0.587 and 0.114; adding 500 rounds to the nearest value. Red
// (255,0,0) gives (76245+500)/1000 = 76, green gives 150, blue gives 29 and white gives 255.
int greyOf(const std::vector<int>& rgb)
{
    return (299 * rgb[0] + 587 * rgb[1] + 114 * rgb[2] + 500) / 1000;
}

struct JpegCase {
    const char* name;
    int32_t layout;
    // Chooses which of the two JPEG encoders the case runs; both paths end in the same file on
    // disk.
    bool inMemory;  // IMK_DIB_To_JPEG rather than IMK_DIB_To_JPEG_EX
    // The default-quality case passes 0 here and expects the encoder to accept it.
    int32_t quality;
    int32_t xdpi;
    int32_t ydpi;
    const char* pilMode;
};
void PrintTo(const JpegCase& c, std::ostream* os)
{
    *os << c.name;
}

class JpegRoundTrip : public testing::TestWithParam<JpegCase> {};

// The JPEG is read back three ways: by Pillow, by the stream decoder and by IMK_JPEG_To_DIB in
// each of three output layouts.
TEST_P(JpegRoundTrip, PillowAndDecoderAgree)
{
    const JpegCase& c = GetParam();
    Instance kit;
    ScratchDir scratch;
    const Dib dib = quadrantDib(c.layout, 32, 24);
    const auto file = scratch.file("image.jpg");
    if (c.inMemory) {
        void* data = nullptr;
        uint32_t length = 0;
        ASSERT_EQ(
            IMK_DIB_To_JPEG(kit.get(), c.layout, 32, 24, dib.pixels.data(), c.quality, c.xdpi, c.ydpi, &data, &length),
            IMK_OK);
        // The encoder's buffer goes to adopt once its bytes are copied; the quality test frees
        // such a buffer with UTK_Free.
        UtkBlock bytes = adopt(data);
        // More than 100 bytes rules out an empty or header-only buffer before it is written out
        // for Pillow.
        ASSERT_GT(length, 100u);
        writeBytes(file, std::vector<uint8_t>(bytes.get(), bytes.get() + length));
    } else {
        ASSERT_EQ(IMK_DIB_To_JPEG_EX(kit.get(), c.layout, 32, 24, dib.pixels.data(), utf16(file).c_str(), c.quality,
                                     c.xdpi, c.ydpi),
                  IMK_OK);
    }

    std::vector<std::pair<int, int>> points;
    for (const QuadrantProbe& q : kQuadrants)
        points.push_back({q.x, q.y});
    // Pillow reads the file as written, whichever of the two encoder paths made it.
    const PilReport pil = probeWithPil(file, points);
    EXPECT_EQ(pil.width, 32);
    EXPECT_EQ(pil.height, 24);
    EXPECT_EQ(pil.mode, c.pilMode);
    EXPECT_EQ(pil.xdpi, c.xdpi);
    EXPECT_EQ(pil.ydpi, c.ydpi);
    for (const QuadrantProbe& q : kQuadrants)
        expectNear(pil.pixels.at({q.x, q.y}), expectedPilPixel(dib, q.x, q.y, c.pilMode), 12, "pillow");

    // The bytes are read back from disk, so both write paths are checked through the same
    // in-memory decoder.
    const std::vector<uint8_t> bytes = readBytes(file);
    const Decoded stream = decodeBytes(kit.get(), bytes);
    ASSERT_EQ(stream.code, IMK_OK);
    EXPECT_EQ(stream.format, IMK_FORMAT_JPEG);
    // JPEG stores no alpha, so the BGRA source also comes back as 24 bits. Only the grey layout 6
    // gives 8 bits.
    EXPECT_EQ(stream.bits, c.layout == 6 ? 8 : 24);
    EXPECT_EQ(stream.xdpi, c.xdpi);

    // Each output layout is requested whatever layout was written, so grey-to-colour and
    // colour-to-grey conversions are covered too.
    for (int32_t layout : {3, 4, 6}) {
        int32_t width = 0, height = 0;
        void* out = nullptr;
        ASSERT_EQ(IMK_JPEG_To_DIB(kit.get(), bytes.data(), static_cast<uint32_t>(bytes.size()), layout, &width, &height,
                                  &out),
                  IMK_OK);
        UtkBlock pixels = adopt(out);
        ASSERT_EQ(width, 32);
        ASSERT_EQ(height, 24);
        for (const QuadrantProbe& q : kQuadrants) {
            // The row offset uses strideOf for the padded row length, and the column offset uses
            // the layout's bytes per pixel.
            const uint8_t* px = pixels.get() + strideOf(32, layout) * q.y + q.x * bytesPerPixel(layout);
            const std::vector<int> written = expectedPilPixel(dib, q.x, q.y, "RGB");
            const std::string where = "layout " + std::to_string(layout);
            // A grey output is compared with the luma of the written colour. The red quadrant, for
            // example, must read about 76.
            if (layout == 6) {
                EXPECT_NEAR(px[0], greyOf(written), 12) << where;
                continue;
            }
            // The decoded bytes are in BGR order, so they are reversed before comparing with the
            // RGB value.
            expectNear({px[2], px[1], px[0]}, written, 12, where);
            if (layout == 4) {
                // The JPEG has no alpha, so a BGRA output must be fully opaque.
                EXPECT_EQ(px[3], 255) << where;
            }
        }
    }
}

// The last case passes layout 0 and quality 0 with 72 dpi and expects the same results as an
// explicit BGR layout.
INSTANTIATE_TEST_SUITE_P(Layouts, JpegRoundTrip,
                         testing::Values(JpegCase{"bgr_file", 24, false, 90, 300, 300, "RGB"},
                                         JpegCase{"bgra_memory_unequal_dpi", 4, true, 90, 200, 100, "RGB"},
                                         JpegCase{"grey_file_no_dpi", 6, false, 90, 0, 0, "L"},
                                         JpegCase{"bgr_memory_default_quality", 0, true, 0, 72, 72, "RGB"}),
                         [](const testing::TestParamInfo<JpegCase>& info) { return std::string(info.param.name); });

// The 64×48 gradient is encoded at three qualities, and the byte length must grow strictly from 20
// to 60 to 98.
TEST(JpegQuality, HigherQualityGivesLargerFiles)
{
    Instance kit;
    const Dib dib = gradientDib(24, 64, 48);
    auto sizeAt = [&](int32_t quality) {
        void* data = nullptr;
        uint32_t length = 0;
        // A failed encode is recorded by the EXPECT. Its length of 0 would also make the size
        // comparison fail.
        EXPECT_EQ(IMK_DIB_To_JPEG(kit.get(), 24, 64, 48, dib.pixels.data(), quality, 0, 0, &data, &length), IMK_OK);
        // Only the length is needed, so the buffer is freed straight away with UTK_Free.
        UTK_Free(data);
        return length;
    };
    EXPECT_LT(sizeAt(20), sizeAt(60));
    EXPECT_LT(sizeAt(60), sizeAt(98));
}

// One TIFF compression case. compression is the raw value passed to IMK_DIB_To_TIFF, and scheme is
// the text tiffinfo must print for it.
struct TiffCase {
    const char* name;
    int32_t compression;
    int32_t layout;
    const char* scheme;  // as tiffinfo names it
    const char* pilMode;
};
void PrintTo(const TiffCase& c, std::ostream* os)
{
    *os << c.name;
}

class TiffCompressionTest : public testing::TestWithParam<TiffCase> {};

// tiffinfo checks the tags that were written, while Pillow and LibIMK check the pixels behind
// them.
TEST_P(TiffCompressionTest, TiffinfoSeesCompressionAndResolution)
{
    const TiffCase& c = GetParam();
    Instance kit;
    ScratchDir scratch;
    const Dib dib = quadrantDib(c.layout, 32, 24);
    const auto file = scratch.file("image.tif");
    ASSERT_EQ(
        IMK_DIB_To_TIFF(kit.get(), c.layout, 32, 24, dib.pixels.data(), utf16(file).c_str(), c.compression, 300, 300),
        IMK_OK);

    // The path is quoted because the command runs through a shell and the scratch path may contain
    // spaces.
    const CommandResult info = run("tiffinfo " + quoted(file));
    ASSERT_EQ(info.exitCode, 0) << info.output;
    EXPECT_NE(info.output.find(std::string("Compression Scheme: ") + c.scheme), std::string::npos) << info.output;
    EXPECT_NE(info.output.find("Resolution: 300, 300 pixels/inch"), std::string::npos) << info.output;
    EXPECT_NE(info.output.find("Image Width: 32 Image Length: 24"), std::string::npos) << info.output;

    std::vector<std::pair<int, int>> points;
    for (const QuadrantProbe& q : kQuadrants)
        points.push_back({q.x, q.y});
    const PilReport pil = probeWithPil(file, points);
    // For the two Group 4 cases, Pillow must see mode "1" even though the sources are BGR and
    // grey: the writer stores one bit per pixel.
    EXPECT_EQ(pil.mode, c.pilMode);
    EXPECT_EQ(pil.xdpi, 300);
    const Decoded back = decodeFile(kit.get(), file);
    ASSERT_EQ(back.code, IMK_OK);
    EXPECT_EQ(back.xdpi, 300);
    for (const QuadrantProbe& q : kQuadrants) {
        const std::vector<int> written = expectedPilPixel(dib, q.x, q.y, "RGB");
        const uint8_t* px = back.pixel(q.x, q.y);
        // The instances pass the raw value 4, so this branch runs only while IMK_TIFF_CCITT_G4
        // equals 4.
        if (c.compression == IMK_TIFF_CCITT_G4) {
            // Thresholded at half luma: red and blue go black, green and white stay white.
            const int level = greyOf(written) < 128 ? 0 : 255;
            EXPECT_EQ(pil.pixels.at({q.x, q.y}), std::vector<int>{level});
            // The decoder returns the single bit as the same level in all three channels.
            EXPECT_EQ((std::vector<int>{px[0], px[1], px[2]}), (std::vector<int>{level, level, level}));
        } else {
            // A tolerance of 12 covers the JPEG cases; the uncompressed and LZW cases must also
            // land within it.
            expectNear(pil.pixels.at({q.x, q.y}), expectedPilPixel(dib, q.x, q.y, c.pilMode), 12, "pillow");
            expectNear({px[2], px[1], px[0]}, written, 12, "decoder");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Compressions, TiffCompressionTest,
    testing::Values(TiffCase{"none_bgr", 1, 24, "None", "RGB"}, TiffCase{"g4_bgr", 4, 24, "CCITT Group 4", "1"},
                    TiffCase{"g4_grey", 4, 6, "CCITT Group 4", "1"}, TiffCase{"lzw_bgra", 5, 4, "LZW", "RGBA"},
                    TiffCase{"jpeg_bgr", 7, 24, "JPEG", "RGB"}, TiffCase{"jpeg_grey", 7, 6, "JPEG", "L"}),
    [](const testing::TestParamInfo<TiffCase>& info) { return std::string(info.param.name); });

// Images made by Pillow, in forms LibIMK never writes itself.
struct ForeignCase {
    // The case name, also used as the test name and as the label in expectNear's messages.
    const char* name;
    const char* make;  // Python building `im` and saving it to `path`
    int32_t format;
    int32_t bits;
    int32_t xdpi;
    // The pixel probed, in the decoder's row order.
    int x, y;
    // Given in the BGR order the decoder returns, so a palette entry of (10, 20, 30) appears as
    // {30, 20, 10}.
    std::vector<int> bgr;  // expected pixel
    // 0 for the lossless formats; the JPEG cases allow for their codec loss.
    int tolerance;
};
void PrintTo(const ForeignCase& c, std::ostream* os)
{
    *os << c.name;
}

class ForeignImage : public testing::TestWithParam<ForeignCase> {};

// Pillow writes a file in a form LibIMK never produces itself, and LibIMK must decode it to BGR
// with the expected format, bit depth and resolution.
TEST_P(ForeignImage, DecodesToBgr)
{
    const ForeignCase& c = GetParam();
    ScratchDir scratch;
    const auto file = scratch.file("foreign.img");
    // The script is the PIL import, then a Python variable path set to the quoted file, then the
    // case's own code, which writes the image to that path.
    runPython("from PIL import Image\npath = " + quoted(file) + "\n" + c.make + "\n");
    Instance kit;
    const Decoded decoded = decodeFile(kit.get(), file);
    ASSERT_EQ(decoded.code, IMK_OK);
    EXPECT_EQ(decoded.format, c.format);
    EXPECT_EQ(decoded.bits, c.bits);
    EXPECT_EQ(decoded.xdpi, c.xdpi);
    // Every case's script builds a 20×10 image.
    EXPECT_EQ(decoded.width, 20);
    EXPECT_EQ(decoded.height, 10);
    const uint8_t* px = decoded.pixel(c.x, c.y);
    expectNear({px[0], px[1], px[2]}, c.bgr, c.tolerance, c.name);
}

// The two transparent-PNG cases run the same script and probe each half: palette index 0 is
// transparent and turns white, while the pasted half keeps palette red 200 as {0, 0, 200}.
// jpeg_grey_cm_density rewrites the JFIF density unit to per-centimetre with 118 on both axes; 118
// × 2.54 = 299.72, which is expected to come back as 300. The 16-bit grey 0x8080 = 32896 = 128 ×
// 257, so it maps to 128. The BMP written without dpi still expects 96, the resolution Pillow
// stores by default.
INSTANTIATE_TEST_SUITE_P(
    Pillow, ForeignImage,
    testing::Values(
        ForeignCase{"bmp_palette",
                    "im = Image.new('P', (20, 10), 1)\nim.putpalette([0, 0, 0, 10, 20, 30] + [0] * 762)\n"
                    "im.save(path, 'BMP', dpi=(120, 120))",
                    IMK_FORMAT_BMP,
                    8,
                    120,
                    5,
                    5,
                    {30, 20, 10},
                    0},
        ForeignCase{"bmp_32bit_pillow_default_96dpi",
                    "im = Image.new('RGBA', (20, 10), (1, 2, 3, 4))\nim.save(path, 'BMP')",
                    IMK_FORMAT_BMP,
                    32,
                    96,
                    19,
                    9,
                    {3, 2, 1},
                    0},
        ForeignCase{"png_palette_transparent",
                    "im = Image.new('P', (20, 10), 0)\nim.putpalette([0, 0, 0, 200, 0, 0] + [0] * 762)\n"
                    "im.paste(1, (0, 0, 10, 10))\nim.save(path, 'PNG', transparency=0)",
                    IMK_FORMAT_PNG,
                    8,
                    0,
                    15,
                    5,
                    {255, 255, 255},
                    0},
        ForeignCase{"png_palette_opaque_part",
                    "im = Image.new('P', (20, 10), 0)\nim.putpalette([0, 0, 0, 200, 0, 0] + [0] * 762)\n"
                    "im.paste(1, (0, 0, 10, 10))\nim.save(path, 'PNG', transparency=0)",
                    IMK_FORMAT_PNG,
                    8,
                    0,
                    5,
                    5,
                    {0, 0, 200},
                    0},
        ForeignCase{"png_16bit_grey",
                    "im = Image.new('I;16', (20, 10), 0x8080)\nim.save(path, 'PNG', dpi=(72, 72))",
                    IMK_FORMAT_PNG,
                    16,
                    72,
                    3,
                    3,
                    {128, 128, 128},
                    0},
        ForeignCase{"jpeg_progressive",
                    "im = Image.new('RGB', (20, 10), (40, 120, 200))\n"
                    "im.save(path, 'JPEG', progressive=True, quality=95, dpi=(240, 240))",
                    IMK_FORMAT_JPEG,
                    24,
                    240,
                    10,
                    5,
                    {200, 120, 40},
                    4},
        ForeignCase{"jpeg_cmyk",
                    "im = Image.new('RGB', (20, 10), (255, 0, 0)).convert('CMYK')\nim.save(path, 'JPEG', quality=95)",
                    IMK_FORMAT_JPEG,
                    32,
                    0,
                    10,
                    5,
                    {0, 0, 255},
                    6},
        ForeignCase{"jpeg_grey_cm_density",
                    "im = Image.new('L', (20, 10), 77)\nim.save(path, 'JPEG', quality=95)\n"
                    "data = bytearray(open(path, 'rb').read())\n"
                    "assert data[6:11] == b'JFIF\\0'\n"
                    "data[13] = 2; data[14:18] = bytes([0, 118, 0, 118])\n"
                    "open(path, 'wb').write(data)",
                    IMK_FORMAT_JPEG,
                    8,
                    300,
                    10,
                    5,
                    {77, 77, 77},
                    2},
        ForeignCase{"tiff_group4",
                    "im = Image.new('1', (20, 10), 1)\nim.paste(0, (0, 0, 10, 10))\n"
                    "im.save(path, 'TIFF', compression='group4', dpi=(300, 300))",
                    IMK_FORMAT_TIFF,
                    1,
                    300,
                    2,
                    2,
                    {0, 0, 0},
                    0},
        ForeignCase{"tiff_deflate_rgba",
                    "im = Image.new('RGBA', (20, 10), (10, 20, 30, 255))\n"
                    "im.paste((0, 0, 0, 0), (10, 0, 20, 10))\nim.save(path, 'TIFF', compression='tiff_adobe_deflate')",
                    IMK_FORMAT_TIFF,
                    32,
                    0,
                    15,
                    5,
                    {255, 255, 255},
                    0},
        ForeignCase{"tiff_palette",
                    "im = Image.new('P', (20, 10), 1)\nim.putpalette([0, 0, 0, 9, 99, 199] + [0] * 762)\n"
                    "im.save(path, 'TIFF')",
                    IMK_FORMAT_TIFF,
                    8,
                    0,
                    4,
                    4,
                    {199, 99, 9},
                    0}),
    [](const testing::TestParamInfo<ForeignCase>& info) { return std::string(info.param.name); });

// Top-down BMPs (negative height) are read as laid out: the file's first row on top.
TEST(BmpLayout, TopDownFileReadsTheSameAsBottomUp)
{
    // The file LibIMK writes is bottom-up. Reversing its rows and negating its height must give
    // exactly the same decoded image.
    Instance kit;
    ScratchDir scratch;
    const Dib dib = gradientDib(24, 5, 4);
    const auto file = scratch.file("bottom-up.bmp");
    ASSERT_EQ(IMK_DIB_To_BMP(kit.get(), 24, 5, 4, dib.pixels.data(), utf16(file).c_str(), 0, 0), IMK_OK);
    std::vector<uint8_t> bytes = readBytes(file);
    // 54 = 14-byte file header + 40-byte info header. A row of 5 BGR pixels is 15 bytes, padded to
    // 16, so the file is 54 + 4 × 16 = 118 bytes.
    const size_t headers = 54, stride = 16;
    ASSERT_EQ(bytes.size(), headers + 4 * stride);
    std::vector<uint8_t> topDown(bytes.begin(), bytes.begin() + headers);
    // The rows are copied in reverse order, so the last stored row (the image's top) becomes the
    // file's first row.
    for (int row = 3; row >= 0; --row)
        topDown.insert(topDown.end(), bytes.begin() + headers + row * stride,
                       bytes.begin() + headers + (row + 1) * stride);
    const int32_t negative = -4;
    // The height field sits at offset 22, right after the width at 18. A negative height marks the
    // rows as stored top-down.
    std::memcpy(topDown.data() + 22, &negative, 4);

    const Decoded a = decodeBytes(kit.get(), bytes);
    const Decoded b = decodeBytes(kit.get(), topDown);
    ASSERT_EQ(a.code, IMK_OK);
    ASSERT_EQ(b.code, IMK_OK);
    ASSERT_EQ(b.height, 4);
    // Both decodes are compared byte for byte over 4 padded rows in layout 3.
    EXPECT_EQ(0, std::memcmp(a.dib.get(), b.dib.get(), strideOf(5, 3) * 4));
    // This pins the orientation: decoded row 0 is the source's top row, not its bottom.
    EXPECT_EQ(0, std::memcmp(a.pixel(0, 0), dib.at(0, 0), 3));
}

// The name mixes CJK, an accented Latin letter and an emoji. The emoji is four bytes in UTF-8 and
// a surrogate pair in UTF-16.
TEST(Paths, NonAsciiPathsAreWrittenAndReadAsUtf8)
{
    Instance kit;
    ScratchDir scratch;
    const Dib dib = gradientDib(24, 6, 3);
    // The cast is needed because u8 literals have type char8_t from C++20 on.
    const std::filesystem::path file = scratch.file(reinterpret_cast<const char*>(u8"扫描 é 😀.png"));
    ASSERT_EQ(IMK_DIB_To_PNG(kit.get(), 24, 6, 3, dib.pixels.data(), utf16(file).c_str(), 0, 0), IMK_OK);
    EXPECT_TRUE(std::filesystem::exists(file));
    const Decoded back = decodeFile(kit.get(), file);
    ASSERT_EQ(back.code, IMK_OK);
    EXPECT_EQ(back.width, 6);
}

}  // namespace

namespace {

// The fuzzer's seeds must be images the decoders accept, or it starts blind.
TEST(FuzzCorpus, EverySeedDecodes)
{
    // .at() throws for any other extension, so a stray file in the corpus folder fails the test.
    const std::map<std::string, int32_t> formatOf{
        {".jpg", IMK_FORMAT_JPEG}, {".png", IMK_FORMAT_PNG}, {".bmp", IMK_FORMAT_BMP}, {".tif", IMK_FORMAT_TIFF}};
    Instance kit;
    std::set<int32_t> formats;
    // Every file in IMK_CORPUS_DIR must decode.
    for (const auto& entry : std::filesystem::directory_iterator(IMK_CORPUS_DIR)) {
        const Decoded decoded = decodeFile(kit.get(), entry.path());
        ASSERT_EQ(decoded.code, IMK_OK) << entry.path();
        EXPECT_EQ(decoded.format, formatOf.at(entry.path().extension().string())) << entry.path();
        // All seeds are 8×6.
        EXPECT_EQ(decoded.width, 8);
        EXPECT_EQ(decoded.height, 6);
        formats.insert(decoded.format);
    }
    // At least one seed decodes in each of the four formats.
    EXPECT_EQ(formats.size(), formatOf.size());
}

}  // namespace

// The source is 2592×1944. The decoder picks the smallest of 1/8, 1/4, 1/2 and full size whose
// width and height both reach the minimum. A 700 minimum rules out 648 and picks 1296; 1297 rules
// out 1296 and picks full size; a minimum beyond the image still gives full size.
TEST(JpegScaledDecoding, ReducesToTheSmallestScaleAtLeastTheWantedSize)
{
    Instance kit;
    const Dib source = quadrantDib(24, 2592, 1944);
    void* data = nullptr;
    uint32_t length = 0;
    ASSERT_EQ(
        IMK_DIB_To_JPEG(kit.get(), 24, source.width, source.height, source.pixels.data(), 90, 96, 96, &data, &length),
        IMK_OK);
    // The test keeps the JPEG bytes owned until the end, since every case decodes them again.
    UtkBlock jpeg = adopt(data);
    const struct Case {
        int32_t minWidth, minHeight, width, height;
    } cases[] = {
        {0, 0, 324, 243},         // 1/8
        {640, 480, 648, 486},     // 1/4
        {700, 480, 1296, 972},    // 1/2: a quarter is too narrow
        {1297, 0, 2592, 1944},    // full size
        {3000, 100, 2592, 1944},  // larger than the image: full size
    };
    for (const Case& c : cases) {
        int32_t width = 0, height = 0;
        void* dib = nullptr;
        ASSERT_EQ(
            IMK_JPEG_To_DIB_Scaled(kit.get(), jpeg.get(), length, 24, c.minWidth, c.minHeight, &width, &height, &dib),
            IMK_OK);
        UtkBlock pixels = adopt(dib);
        EXPECT_EQ(width, c.width) << c.minWidth << "x" << c.minHeight;
        EXPECT_EQ(height, c.height) << c.minWidth << "x" << c.minHeight;
        // The red top-left quadrant stays red (BGR).
        const uint8_t* pixel = pixels.get() + strideOf(width, 24) * (height / 4) + (width / 4) * 3;
        EXPECT_LT(pixel[0], 40);
        EXPECT_GT(pixel[2], 200);
    }
    int32_t width = 0, height = 0;
    void* dib = nullptr;
    // Non-JPEG input must fail and leave no image behind.
    EXPECT_EQ(IMK_JPEG_To_DIB_Scaled(kit.get(), "not a jpeg", 10, 24, 1, 1, &width, &height, &dib), IMK_ERROR_NOT_JPEG);
    EXPECT_EQ(dib, nullptr);
}
