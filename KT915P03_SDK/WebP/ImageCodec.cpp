/*
 * Converts between 24-bit uncompressed BMP files and WebP bytes through libwebp for two C exports.
 * img_encode_to_buf reads a BMP into a top-row-first RGB Image with ReadBmp, then encodes at
 * falling quality until the result fits the caller's buffer. img_decode_to_buf checks the WebP
 * header's dimensions against the same side limit, decodes to RGB and writes a bottom-up BMP with
 * WriteBmp. Both BMP helpers swap BMP's blue-green-red byte order with RGB and pad each row to a
 * multiple of four bytes.
 */
#include "ImageCodec.h"

#include <webp/decode.h>
#include <webp/encode.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr size_t kFileHeader = 14;
constexpr size_t kInfoHeader = 40;
// Largest width or height accepted in either direction, which bounds the pixel memory before any
// conversion or decoding.
constexpr int32_t kMaxSide = 4096;

uint32_t Le32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void Put32(std::vector<uint8_t>& out, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[at + size_t(i)] = static_cast<uint8_t>(value >> (8 * i));
}

// rgb holds width * height * 3 bytes, red first, with no row padding.
struct Image {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> rgb;  // top row first
};

// A 24-bit uncompressed BMP, either row order; false for anything else or
// a file whose pixels do not fit its bytes.
bool ReadBmp(const char* path, Image* image)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return false;
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // Both headers and the "BM" signature must be present before any header field is read.
    if (bytes.size() < kFileHeader + kInfoHeader || bytes[0] != 'B' || bytes[1] != 'M')
        return false;
    const uint8_t* info = bytes.data() + kFileHeader;
    const uint32_t offset = Le32(bytes.data() + 10);
    const int32_t width = static_cast<int32_t>(Le32(info + 4));
    const int32_t rawHeight = static_cast<int32_t>(Le32(info + 8));
    const uint16_t bits = static_cast<uint16_t>(info[14] | info[15] << 8);
    // Accepts an info header of 40 bytes or more, 24 bits per pixel and compression 0; a negative
    // height means rows are stored top row first.
    if (Le32(info) < kInfoHeader || bits != 24 || Le32(info + 16) != 0 || width <= 0 || width > kMaxSide ||
        rawHeight == 0 || rawHeight < -kMaxSide || rawHeight > kMaxSide)
        return false;
    const int32_t height = rawHeight < 0 ? -rawHeight : rawHeight;
    // Each stored row is padded to a multiple of four bytes: a width of 102 needs 306 bytes,
    // padded to 308.
    const size_t stride = (size_t(width) * 3 + 3) & ~size_t(3);
    // The offset is checked first so the subtraction cannot wrap; then every row must fit in the
    // bytes after it.
    if (offset > bytes.size() || bytes.size() - offset < stride * size_t(height))
        return false;
    image->width = width;
    image->height = height;
    image->rgb.resize(size_t(width) * size_t(height) * 3);
    for (int32_t y = 0; y < height; ++y) {
        // In a bottom-up file (positive height), image row y is stored at row height - 1 - y.
        const int32_t source = rawHeight < 0 ? y : height - 1 - y;
        const uint8_t* row = bytes.data() + offset + stride * size_t(source);
        uint8_t* target = image->rgb.data() + size_t(y) * size_t(width) * 3;
        for (int32_t x = 0; x < width; ++x) {
            target[3 * x] = row[3 * x + 2];
            target[3 * x + 1] = row[3 * x + 1];
            target[3 * x + 2] = row[3 * x];
        }
    }
    return true;
}

// Always writes a positive height, so rows go bottom-up; compression stays zero from the vector's
// initial fill, and the 54-byte pixel offset matches the two headers.
bool WriteBmp(const char* path, int32_t width, int32_t height, const uint8_t* rgb)
{
    const size_t stride = (size_t(width) * 3 + 3) & ~size_t(3);
    std::vector<uint8_t> out(kFileHeader + kInfoHeader + stride * size_t(height), 0);
    out[0] = 'B';
    out[1] = 'M';
    Put32(out, 2, static_cast<uint32_t>(out.size()));
    Put32(out, 10, kFileHeader + kInfoHeader);
    Put32(out, 14, kInfoHeader);
    Put32(out, 18, static_cast<uint32_t>(width));
    Put32(out, 22, static_cast<uint32_t>(height));
    out[26] = 1;
    out[28] = 24;
    Put32(out, 34, static_cast<uint32_t>(stride * size_t(height)));
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = out.data() + kFileHeader + kInfoHeader + stride * size_t(height - 1 - y);
        const uint8_t* source = rgb + size_t(y) * size_t(width) * 3;
        for (int32_t x = 0; x < width; ++x) {
            row[3 * x] = source[3 * x + 2];
            row[3 * x + 1] = source[3 * x + 1];
            row[3 * x + 2] = source[3 * x];
        }
    }
    FILE* file = std::fopen(path, "wb");
    if (file == nullptr)
        return false;
    // fclose runs even after a short write, and both must succeed for true.
    const bool written = std::fwrite(out.data(), 1, out.size(), file) == out.size();
    return std::fclose(file) == 0 && written;
}

}  // namespace

extern "C" WEBP_API int32_t img_encode_to_buf(const char* imageFile, uint8_t* buffer, int32_t size)
{
    // A missing or empty buffer gives -1 before the file is read.
    if (buffer == nullptr || size <= 0)
        return -1;
    Image image;
    if (imageFile == nullptr || !ReadBmp(imageFile, &image))
        return -2;
    // The best quality whose coding fits the buffer.
    for (float quality = 90.0f; quality >= 5.0f; quality -= 10.0f) {
        uint8_t* coded = nullptr;
        const size_t length =
            WebPEncodeRGB(image.rgb.data(), image.width, image.height, image.width * 3, quality, &coded);
        // A zero length is an encoder failure and ends the search at once; coded is freed on every
        // path, fitting or not.
        const bool fits = length > 0 && length <= static_cast<size_t>(size);
        if (fits)
            std::memcpy(buffer, coded, length);
        WebPFree(coded);
        if (fits)
            return static_cast<int32_t>(length);
        if (length == 0)
            return -1;
    }
    return -1;
}

extern "C" WEBP_API int32_t img_decode_to_buf(const uint8_t* coded, int32_t length, const char* imageFile)
{
    if (coded == nullptr || length <= 0 || imageFile == nullptr)
        return -1;
    int width = 0, height = 0;
    // WebPGetInfo reads only the header, so oversized images are refused before decoding
    // allocates.
    if (!WebPGetInfo(coded, static_cast<size_t>(length), &width, &height) || width > kMaxSide || height > kMaxSide)
        return -2;
    uint8_t* rgb = WebPDecodeRGB(coded, static_cast<size_t>(length), &width, &height);
    // Any decode failure after the header passed maps to -4, including truncated data.
    if (rgb == nullptr)
        return -4;
    const bool written = WriteBmp(imageFile, width, height, rgb);
    WebPFree(rgb);
    return written ? 0 : -3;
}
