/*
 * Checks the BMP file image a reader driver hands over and, when its header fits the buffer, swaps
 * its pixel rows in place so that row 0 is the top row. The result points into the caller's
 * buffer, so the buffer must outlive the DriverBitmap.
 */
#include "DriverBitmap.h"

#include <algorithm>
#include <vector>

namespace velm::kad {
namespace {

constexpr size_t kHeaders = 54;
constexpr int32_t kLargestSide = 4096;

uint32_t LittleEndian32(const uint8_t* bytes)
{
    // The top byte is widened first so that shifting it by 24 cannot reach the sign bit of an int.
    return bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
}

}  // namespace

bool TurnUpright(uint8_t* data, size_t size, DriverBitmap* bitmap)
{
    if (data == nullptr || size < kHeaders || data[0] != 'B' || data[1] != 'M')
        return false;
    const uint32_t offset = LittleEndian32(data + 10);
    const int32_t width = static_cast<int32_t>(LittleEndian32(data + 18));
    const int32_t height = static_cast<int32_t>(LittleEndian32(data + 22));
    const uint16_t bits = static_cast<uint16_t>(data[28] | (data[29] << 8));
    // Top-down bitmaps, whose height is negative, are refused along with anything above 4096 on
    // either side.
    if (bits != 24 || width <= 0 || height <= 0 || width > kLargestSide || height > kLargestSide)
        return false;
    // Rows are padded to 4 bytes: a width of 102 gives 306 bytes of pixels and a stride of 308.
    const size_t stride = (static_cast<size_t>(width) * 24 + 31) / 32 * 4;
    // offset is checked against size before size - offset is taken, so the subtraction cannot
    // wrap. stride * height is at most 12288 * 4096, so the product fits.
    if (offset < kHeaders || offset > size || stride * static_cast<size_t>(height) > size - offset)
        return false;
    uint8_t* pixels = data + offset;
    std::vector<uint8_t> row(stride);
    for (int32_t i = 0; i < height / 2; ++i) {
        uint8_t* top = pixels + stride * i;
        uint8_t* bottom = pixels + stride * (height - 1 - i);
        std::copy(top, top + stride, row.begin());
        std::copy(bottom, bottom + stride, top);
        std::copy(row.begin(), row.end(), bottom);
    }
    *bitmap = DriverBitmap{width, height, pixels};
    return true;
}

}  // namespace velm::kad
