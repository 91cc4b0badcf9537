// The codec module as Pellora loads it: a photo-sized BMP through WebP and
// back, the size limit, and the files and bytes it refuses.
#include "ImageCodec.h"

#include "platform/DynamicLibrary.h"
#include "platform/tests/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using velm::platform::test::TempFolder;

// The loaded library and the two exports resolved from it by name; a pointer stays null when its
// lookup fails.
struct Codec {
    velm::platform::DynamicLibrary library;
    decltype(&::img_encode_to_buf) encode = nullptr;
    decltype(&::img_decode_to_buf) decode = nullptr;
};

// Loaded once on first use and never freed, so the library stays open for the whole run; VELM_BIN
// picks the bin folder, "bin" by default, and a failed open records a test failure but still
// returns the Codec.
Codec& Module()
{
    static Codec* codec = [] {
        auto* loaded = new Codec;
        const char* bin = getenv("VELM_BIN");
        if (!loaded->library.Open(std::string(bin != nullptr ? bin : "bin") + "/DIDUD/kt/libWebP.so"))
            ADD_FAILURE() << loaded->library.LastError();
        loaded->encode = loaded->library.Function<decltype(&::img_encode_to_buf)>("img_encode_to_buf");
        loaded->decode = loaded->library.Function<decltype(&::img_decode_to_buf)>("img_decode_to_buf");
        return loaded;
    }();
    return *codec;
}

void Put32(std::string& out, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[at + size_t(i)] = static_cast<char>(value >> (8 * i));
}

// A 24-bit BMP, bottom row first: red at the top, blue at the bottom.
std::string Bmp(int width, int height)
{
    const size_t stride = (size_t(width) * 3 + 3) & ~size_t(3);
    std::string out(54 + stride * size_t(height), '\0');
    out[0] = 'B';
    out[1] = 'M';
    Put32(out, 2, static_cast<uint32_t>(out.size()));
    Put32(out, 10, 54);
    Put32(out, 14, 40);
    Put32(out, 18, static_cast<uint32_t>(width));
    Put32(out, 22, static_cast<uint32_t>(height));
    out[26] = 1;
    out[28] = 24;
    for (int y = 0; y < height; ++y) {
        // File rows are stored bottom first, so for a height of 126 rows 63 through 125 are the
        // picture's top half.
        const bool top = y >= height / 2;  // stored bottom row first
        for (int x = 0; x < width; ++x) {
            char* pixel = &out[54 + stride * size_t(y) + size_t(x) * 3];
            pixel[0] = static_cast<char>(top ? 20 : 230);  // blue
            // Green carries the column, so each row varies; widths up to 256 keep it within a
            // byte.
            pixel[1] = static_cast<char>(x);
            pixel[2] = static_cast<char>(top ? 230 : 20);  // red
        }
    }
    return out;
}

std::string Read(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

void Write(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

TEST(WebPCodec, PhotoRoundTripWithinTheCardsRoom)
{
    TempFolder folder;
    Write(folder / "photo.bmp", Bmp(102, 126));
    std::vector<uint8_t> coded(3072);
    const int32_t length = Module().encode((folder / "photo.bmp").c_str(), coded.data(), 3072);
    ASSERT_GT(length, 0);
    ASSERT_LE(length, 3072);
    EXPECT_EQ(std::string(coded.begin(), coded.begin() + 4), "RIFF");
    ASSERT_EQ(Module().decode(coded.data(), length, (folder / "back.bmp").c_str()), 0);
    const std::string back = Read(folder / "back.bmp");
    ASSERT_GT(back.size(), 54u);
    EXPECT_EQ(back.substr(0, 2), "BM");
    // Only the low byte of each little-endian field is checked, which holds 102 and 126 whole.
    EXPECT_EQ(uint8_t(back[18]), 102);
    EXPECT_EQ(uint8_t(back[22]), 126);
    const size_t stride = (102 * 3 + 3) & ~size_t(3);
    // In the bottom-up file, row 120 is near the picture's top and row 5 near its bottom; byte 2
    // is red and byte 0 blue, and the 180 threshold allows for lossy coding.
    const uint8_t* topRow = reinterpret_cast<const uint8_t*>(back.data()) + 54 + stride * 120 + 50 * 3;
    const uint8_t* bottomRow = reinterpret_cast<const uint8_t*>(back.data()) + 54 + stride * 5 + 50 * 3;
    EXPECT_GT(topRow[2], 180);     // red at the top
    EXPECT_GT(bottomRow[0], 180);  // blue at the bottom
}

TEST(WebPCodec, RefusalsHaveTheirCodes)
{
    TempFolder folder;
    Write(folder / "photo.bmp", Bmp(102, 126));
    std::string cut = Bmp(102, 126);
    // Halving 38862 bytes leaves the headers but too few pixel rows, so ReadBmp's size check fails
    // and gives -2.
    cut.resize(cut.size() / 2);
    Write(folder / "cut.bmp", cut);
    Write(folder / "text.bmp", "not an image at all, not even close to one");
    std::vector<uint8_t> coded(3072);
    const struct {
        std::string file;
        int32_t size;
        int32_t result;
    } encodes[] = {
        {folder / "missing.bmp", 3072, -2}, {folder / "cut.bmp", 3072, -2}, {folder / "text.bmp", 3072, -2},
        {folder / "photo.bmp", 16, -1},     {folder / "photo.bmp", 0, -1},
    };
    for (const auto& c : encodes)
        EXPECT_EQ(Module().encode(c.file.c_str(), coded.data(), c.size), c.result) << c.file << " " << c.size;

    const int32_t length = Module().encode((folder / "photo.bmp").c_str(), coded.data(), 3072);
    ASSERT_GT(length, 0);
    const std::vector<uint8_t> garbage(200, 0x42);
    // Bytes with no RIFF header fail WebPGetInfo, giving -2.
    EXPECT_EQ(Module().decode(garbage.data(), 200, (folder / "out.bmp").c_str()), -2);
    // fopen fails for a folder that does not exist, so the decoded image cannot be written: -3.
    EXPECT_EQ(Module().decode(coded.data(), length, (folder / "no/such/folder/out.bmp").c_str()), -3);
    EXPECT_EQ(Module().decode(coded.data(), 0, (folder / "out.bmp").c_str()), -1);
    // Half the bytes still hold a readable header, so the failure comes from decoding: -4.
    EXPECT_EQ(Module().decode(coded.data(), length / 2, (folder / "half.bmp").c_str()), -4);
}

}  // namespace
