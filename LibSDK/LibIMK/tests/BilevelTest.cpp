// Black-and-white pages (the bilevel layout): every encoder writes two
// levels only, 1 bit a pixel where the format has such a form, and the
// files read back alike in Pillow, libtiff's tiffinfo and LibIMK itself.
#include "ImkTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace imktest;

namespace {

constexpr int32_t kWidth = 37;  // not a whole number of bytes
constexpr int32_t kHeight = 21;

size_t BilevelStride(int32_t width)
{
    return ((static_cast<size_t>(width) + 7) / 8 + 3) & ~size_t{3};
}

// Black where a diagonal band or the frame runs, white elsewhere; the row
// padding is filled with set bits, which must never show.
std::vector<uint8_t> Page()
{
    std::vector<uint8_t> bits(BilevelStride(kWidth) * kHeight, 0xFF);
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x)
            if (x == 0 || y == 0 || std::abs(x - 2 * y) < 3)
                bits[BilevelStride(kWidth) * y + x / 8] &= static_cast<uint8_t>(~(0x80 >> (x % 8)));
    return bits;
}

bool Black(int32_t x, int32_t y)
{
    return x == 0 || y == 0 || std::abs(x - 2 * y) < 3;
}

struct BilevelCase {
    const char* name;
    const char* file;
    int32_t tiffCompression;  // 0: not a TIFF
    const char* pilMode;
    const char* tiffScheme;  // as tiffinfo names it
    int tolerance;           // of the grey levels read back
};
void PrintTo(const BilevelCase& c, std::ostream* os)
{
    *os << c.name;
}

class BilevelPage : public testing::TestWithParam<BilevelCase> {};

int32_t Write(void* kit, const BilevelCase& c, const std::vector<uint8_t>& bits, const std::filesystem::path& file)
{
    const std::u16string path = utf16(file);
    const std::string extension = file.extension().string();
    if (c.tiffCompression != 0)
        return IMK_DIB_To_TIFF(kit, IMK_LAYOUT_BILEVEL, kWidth, kHeight, bits.data(), path.c_str(), c.tiffCompression,
                               200, 200);
    if (extension == ".png")
        return IMK_DIB_To_PNG(kit, IMK_LAYOUT_BILEVEL, kWidth, kHeight, bits.data(), path.c_str(), 200, 200);
    if (extension == ".bmp")
        return IMK_DIB_To_BMP(kit, IMK_LAYOUT_BILEVEL, kWidth, kHeight, bits.data(), path.c_str(), 200, 200);
    return IMK_DIB_To_JPEG_EX(kit, IMK_LAYOUT_BILEVEL, kWidth, kHeight, bits.data(), path.c_str(), 95, 200, 200);
}

TEST_P(BilevelPage, IsWrittenWithTwoLevelsOnly)
{
    const BilevelCase& c = GetParam();
    Instance kit;
    ScratchDir scratch;
    const std::vector<uint8_t> bits = Page();
    const auto file = scratch.file(c.file);
    ASSERT_EQ(Write(kit.get(), c, bits, file), IMK_OK);

    std::vector<std::pair<int, int>> points;
    for (int32_t y = 0; y < kHeight; y += 2)
        for (int32_t x = 0; x < kWidth; x += 3)
            points.push_back({x, y});
    const PilReport pil = probeWithPil(file, points);
    EXPECT_EQ(pil.mode, c.pilMode);
    EXPECT_EQ(pil.width, kWidth);
    EXPECT_EQ(pil.xdpi, 200);
    const Decoded back = decodeFile(kit.get(), file);
    ASSERT_EQ(back.code, IMK_OK);
    for (const auto& [x, y] : points) {
        const int level = Black(x, y) ? 0 : 255;
        const std::vector<int> seen = pil.pixels.at({x, y});
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_NEAR(seen[0], level, c.tolerance) << x << "," << y;
        for (int channel = 0; channel < 3; ++channel)
            EXPECT_NEAR(back.pixel(x, y)[channel], level, c.tolerance) << x << "," << y;
    }
    if (c.tiffCompression != 0) {
        const CommandResult info = run("tiffinfo " + quoted(file));
        ASSERT_EQ(info.exitCode, 0) << info.output;
        EXPECT_NE(info.output.find("Bits/Sample: 1"), std::string::npos) << info.output;
        EXPECT_NE(info.output.find(std::string("Compression Scheme: ") + c.tiffScheme), std::string::npos)
            << info.output;
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, BilevelPage,
                         testing::Values(BilevelCase{"png", "page.png", 0, "1", nullptr, 0},
                                         BilevelCase{"bmp", "page.bmp", 0, "1", nullptr, 0},
                                         BilevelCase{"tiff_none", "none.tif", IMK_TIFF_NONE, "1", "None", 0},
                                         BilevelCase{"tiff_g4", "g4.tif", IMK_TIFF_CCITT_G4, "1", "CCITT Group 4", 0},
                                         BilevelCase{"tiff_lzw", "lzw.tif", IMK_TIFF_LZW, "1", "LZW", 0},
                                         // JPEG has no 1-bit form: the page is compressed as a fax.
                                         BilevelCase{"tiff_jpeg", "jpeg.tif", IMK_TIFF_JPEG, "1", "CCITT Group 4", 0},
                                         // Grey of two levels before compression; the codec's ringing stays small.
                                         BilevelCase{"jpeg", "page.jpg", 0, "L", nullptr, 48}),
                         [](const testing::TestParamInfo<BilevelCase>& info) { return std::string(info.param.name); });

TEST(BilevelLayout, OnlyEncodersTakeIt)
{
    Instance kit;
    const std::vector<uint8_t> bits = Page();
    void* out = nullptr;
    EXPECT_EQ(IMK_DIB_CLIP(kit.get(), IMK_LAYOUT_BILEVEL, kWidth, kHeight, bits.data(), 0, 0, 8, 8, &out),
              IMK_ERROR_UNSUPPORTED_OUTPUT);
    EXPECT_EQ(out, nullptr);
    void* jpeg = nullptr;
    uint32_t length = 0;
    ASSERT_EQ(IMK_DIB_To_JPEG(kit.get(), IMK_LAYOUT_BILEVEL, kWidth, kHeight, bits.data(), 90, 0, 0, &jpeg, &length),
              IMK_OK);
    UtkBlock owned = adopt(jpeg);
    int32_t width = 0, height = 0;
    void* dib = nullptr;
    EXPECT_EQ(IMK_JPEG_To_DIB(kit.get(), owned.get(), length, IMK_LAYOUT_BILEVEL, &width, &height, &dib),
              IMK_ERROR_UNSUPPORTED_OUTPUT);
    EXPECT_EQ(dib, nullptr);
    // Its size is read from the frame header.
    ASSERT_EQ(IMK_JPEG_Size(kit.get(), owned.get(), length, &width, &height), IMK_OK);
    EXPECT_EQ(width, kWidth);
    EXPECT_EQ(height, kHeight);
    EXPECT_EQ(IMK_JPEG_Size(kit.get(), "not a jpeg", 10, &width, &height), IMK_ERROR_NOT_JPEG);
    EXPECT_EQ(width, 0);
}

}  // namespace
