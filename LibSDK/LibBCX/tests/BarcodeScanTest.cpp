// The worker's own steps: the region cut from the bitmap, and the codes read.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "BarcodeImages.h"
#include "common/LibBCX.h"
#include "worker/BarcodeScan.h"
#include "worker/Reading.h"

namespace {

using namespace velm::bcx;

TEST(BarcodeScan, RegionsAreCutInPercentTruncated)
{
    // 10 x 4 BGR, each pixel's blue, green and red the column's number times 10.
    const int width = 10, height = 4, stride = 32;
    std::vector<uint8_t> bgr(stride * height, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                bgr[y * stride + 3 * x + c] = static_cast<uint8_t>(x * 10 + y);
    const struct {
        double left, top, right, bottom;
        int32_t error;
        int width, height, firstPixel;
    } cases[] = {
        {0, 0, 100, 100, BCX_OK, 10, 4, 0},
        {25, 50, 75, 100, BCX_OK, 5, 2, 22},                   // x = 2.5 -> 2, width 5; y = 2
        {99, 0, 100, 100, BCX_ERROR_INVALID_REGION, 0, 0, 0},  // 0.1 of a pixel wide
        {0, 0, 100, 100.01, BCX_ERROR_INVALID_REGION, 0, 0, 0},
        {60, 0, 40, 100, BCX_ERROR_INVALID_REGION, 0, 0, 0},
    };
    for (const auto& test : cases) {
        GreyImage region;
        EXPECT_EQ(CutRegion(bgr.data(), width, height, stride, test.left, test.top, test.right, test.bottom, &region),
                  test.error);
        if (test.error != BCX_OK)
            continue;
        EXPECT_EQ(region.width, test.width);
        EXPECT_EQ(region.height, test.height);
        EXPECT_EQ(region.pixels.at(0), test.firstPixel);
    }
}

// A matrix code away from the middle of a page with other codes on it is
// found too (ZXing's own detector looks from the middle out).
TEST(BarcodeScan, MatrixAndLinearCodesTurnedOnOnePage)
{
    images::Page page(700, 700);
    page.Draw(ZXing::BarcodeFormat::DataMatrix, "matrix", 40, 40, 200, 200);
    page.Draw(ZXing::BarcodeFormat::Code39, "CODE39", 300, 60, 360, 120);
    page.Draw(ZXing::BarcodeFormat::ITF, "12345678", 300, 400, 360, 120);
    // Turned a quarter: a column of bars.
    images::Page turned(page.height, page.width);
    for (int y = 0; y < page.height; ++y)
        for (int x = 0; x < page.width; ++x)
            turned.pixels[x * turned.Stride() + (page.height - 1 - y)] = page.pixels[y * page.Stride() + x];
    for (const images::Page* image : {&page, &turned}) {
        GreyImage grey;
        grey.width = image->width;
        grey.height = image->height;
        for (int y = 0; y < image->height; ++y)
            grey.pixels.insert(grey.pixels.end(), image->pixels.begin() + y * image->Stride(),
                               image->pixels.begin() + y * image->Stride() + image->width);
        const std::vector<Code> codes = ReadCodes(grey);
        ASSERT_EQ(codes.size(), 3u);
        EXPECT_EQ(codes[0].type, BCX_TYPE_DATA_MATRIX);
        EXPECT_EQ(codes[0].text, "matrix");
        // The linear ones in whichever order the rows meet them.
        std::set<std::pair<int32_t, std::string>> linear = {{codes[1].type, codes[1].text},
                                                            {codes[2].type, codes[2].text}};
        EXPECT_EQ(linear, (std::set<std::pair<int32_t, std::string>>{{BCX_TYPE_CODE_39, "CODE39"},
                                                                     {BCX_TYPE_ITF, "12345678"}}));
    }
}

// A page turned by an angle, about its centre, white where nothing was.
GreyImage TurnedPage(const images::Page& page, double degrees)
{
    const double radians = degrees * 3.14159265358979323846 / 180.0;
    const double c = std::cos(radians), s = std::sin(radians);
    GreyImage out;
    out.width = page.width;
    out.height = page.height;
    out.pixels.assign(static_cast<size_t>(page.width) * page.height, 255);
    for (int y = 0; y < page.height; ++y)
        for (int x = 0; x < page.width; ++x) {
            const double dx = x - page.width / 2.0, dy = y - page.height / 2.0;
            const int sx = static_cast<int>(std::lround(c * dx + s * dy + page.width / 2.0));
            const int sy = static_cast<int>(std::lround(-s * dx + c * dy + page.height / 2.0));
            if (sx >= 0 && sy >= 0 && sx < page.width && sy < page.height)
                out.pixels[static_cast<size_t>(y) * page.width + x] = page.pixels[sy * page.Stride() + sx];
        }
    return out;
}

// Codes turned away from a right angle, which one plain ZXing read misses.
TEST(BarcodeScan, CodesTurnedAwayFromARightAngle)
{
    const struct {
        ZXing::BarcodeFormat format;
        const char* text;
        int width, height;
        int32_t type;
        double degrees;
    } cases[] = {
        {ZXing::BarcodeFormat::Code128, "TURNED-128", 360, 100, BCX_TYPE_CODE_128, 30.0},
        {ZXing::BarcodeFormat::EAN13, "9780201379624", 300, 100, BCX_TYPE_EAN_13, -40.0},
        {ZXing::BarcodeFormat::Aztec, "aztec turned", 200, 200, BCX_TYPE_AZTEC, 25.0},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.text);
        images::Page page(600, 600);
        page.Draw(test.format, test.text, (600 - test.width) / 2, (600 - test.height) / 2, test.width, test.height);
        const std::vector<Code> codes = ReadCodes(TurnedPage(page, test.degrees));
        ASSERT_EQ(codes.size(), 1u);
        EXPECT_EQ(codes[0].type, test.type);
        EXPECT_EQ(codes[0].text, test.text);
    }
}

// Matrix codes turned and away from the middle of a page with print on it:
// found as candidate regions, read upright.
TEST(BarcodeScan, TurnedMatrixCodesAmongPrintAreReadAsCandidates)
{
    const struct {
        ZXing::BarcodeFormat format;
        const char* text;
        int32_t type;
    } cases[] = {
        {ZXing::BarcodeFormat::Aztec, "aztec among print", BCX_TYPE_AZTEC},
        {ZXing::BarcodeFormat::DataMatrix, "matrix among print", BCX_TYPE_DATA_MATRIX},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.text);
        images::Page page(1000, 800);
        page.Draw(test.format, test.text, 620, 420, 220, 220);
        // Print: rows of short bars, as text lines look to a detector.
        for (int line = 0; line < 8; ++line)
            for (int x = 60; x < 520; x += 14)
                for (int y = 80 + line * 40; y < 80 + line * 40 + 18; ++y)
                    for (int dx = 0; dx < 8; ++dx)
                        page.pixels[y * page.Stride() + x + dx] = 40;
        const std::vector<Code> codes = ReadCodes(TurnedPage(page, 27.0));
        ASSERT_EQ(codes.size(), 1u);
        EXPECT_EQ(codes[0].type, test.type);
        EXPECT_EQ(codes[0].text, test.text);
    }
}

// A small BMP on which ZXing's Aztec detector throws (std::out_of_range):
// the reading ends normally, with what the other passes found (nothing).
TEST(BarcodeScan, AnImageThatMakesZXingThrowIsReadToTheEnd)
{
    std::ifstream in(std::string(BCX_CORPUS) + "/aztec_detector_out_of_range", std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_FALSE(bytes.empty());
    Reading reading;
    link::ReadRequest request{};
    request.right = 100.0;
    request.bottom = 100.0;
    std::vector<Code> codes;
    EXPECT_EQ(reading.Run(request, bytes, &codes), BCX_OK);
    EXPECT_TRUE(codes.empty());
}

}  // namespace
