/*
 * Builds one fixed grey fingerprint image, turns images into 512-byte templates, compares
 * templates, and converts images to and from 8-bit BMP files. CaptureFinger fills a kWidth ×
 * kHeight buffer, top row first. MakeTemplate reads such a buffer, takes its Quality, and writes a
 * header followed by a 22 × 16 grid of per-block contrasts. Similarity compares only those grids.
 * WriteBmp stores the rows bottom-up behind a 1078-byte header, and ReadBmp reverses this, so a
 * written image reads back to the same bytes.
 */
#include "Finger.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace velm::idfp {

namespace {
// The block side in pixels. 256 / 16 gives 16 columns, but 360 / 16 truncates to 22 rows, so pixel
// rows 352 to 359 never enter the grid.
constexpr int kBlock = 16;
constexpr int kColumns = kWidth / kBlock;  // 16
constexpr int kRows = kHeight / kBlock;    // 22
// The grid's byte offset in a template, after the mark, quality, area, version and finger code
// bytes. The grid's 352 bytes end at byte 358; the rest of the 512 stays zero.
constexpr size_t kGridAt = 6;
// The first two bytes of every template; Similarity rejects any input without them.
constexpr uint8_t kMark[2] = {0x43, 0x01};

// A little-endian store of the low 16 bits, the byte order BMP headers use.
void Put16(uint8_t* at, uint32_t value)
{
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}

void Put32(uint8_t* at, uint32_t value)
{
    Put16(at, value & 0xFFFF);
    Put16(at + 2, value >> 16);
}

// A little-endian read; the top byte is cast first so its shift into bit 31 stays unsigned.
uint32_t Get32(const uint8_t* at)
{
    return at[0] | at[1] << 8 | at[2] << 16 | static_cast<uint32_t>(at[3]) << 24;
}
}  // namespace

void CaptureFinger(uint8_t* image)
{
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            // The pattern is centred at (128, 180); dividing dy by 1.35 stretches it vertically.
            double dx = (x - 128) / 1.0, dy = (y - 180) / 1.35;
            double r = std::sqrt(dx * dx + dy * dy);
            double angle = std::atan2(dy, dx);
            // Pixels outside an ellipse with half-axes 110 and 125, in these scaled units, stay
            // white (255).
            bool inside = (dx * dx) / (110.0 * 110.0) + (dy * dy) / (125.0 * 125.0) < 1.0;
            // The ridge value lies in -1..1, so inside pixels map to grey 28..228 and are never
            // pure white.
            double ridge = std::sin(0.42 * r + 1.5 * std::sin(2 * angle));
            image[static_cast<size_t>(y) * kWidth + x] = inside ? static_cast<uint8_t>(128 + 100 * ridge) : 255;
        }
    }
}

bool MakeTemplate(const uint8_t* image, uint8_t fingerCode, uint8_t* feature)
{
    // Clearing first keeps the tail after the grid at zero.
    std::memset(feature, 0, kFeatureBytes);
    feature[0] = kMark[0];
    feature[1] = kMark[1];
    feature[2] = Quality(image);
    feature[4] = 1;
    feature[5] = fingerCode;
    int dark = 0;
    for (int row = 0; row < kRows; ++row) {
        for (int column = 0; column < kColumns; ++column) {
            // The block's contrast: ridges give much, background none.
            int low = 255, high = 0;
            for (int y = row * kBlock; y < (row + 1) * kBlock; ++y) {
                for (int x = column * kBlock; x < (column + 1) * kBlock; ++x) {
                    int v = image[static_cast<size_t>(y) * kWidth + x];
                    low = v < low ? v : low;
                    high = v > high ? v : high;
                }
            }
            feature[kGridAt + static_cast<size_t>(row) * kColumns + column] = static_cast<uint8_t>(high - low);
            // A block counts toward the area when its contrast exceeds 64.
            dark += high - low > 64;
        }
    }
    // The area as a percentage of the 352 blocks; for example, 176 inked blocks give 50.
    feature[3] = static_cast<uint8_t>(dark * 100 / (kRows * kColumns));
    // A blank image makes this false, although the template has still been written in full.
    return dark > 0;
}

float Similarity(const uint8_t* feature1, const uint8_t* feature2)
{
    if (feature1[0] != kMark[0] || feature1[1] != kMark[1] || feature2[0] != kMark[0] || feature2[1] != kMark[1])
        return -1.0f;
    long difference = 0;
    // Only the grid is compared; quality, area and finger code do not change the result.
    for (size_t i = kGridAt; i < kGridAt + kRows * kColumns; ++i)
        difference += std::labs(static_cast<long>(feature1[i]) - feature2[i]);
    double mean = static_cast<double>(difference) / (kRows * kColumns);
    // A mean difference of 63.75 or more clamps to 0. For example, a mean of 12.75 gives 1 − 0.2 =
    // 0.8, and identical grids give 1.
    double similarity = 1.0 - 4.0 * mean / 255.0;
    return static_cast<float>(similarity < 0 ? 0 : similarity);
}

uint8_t Quality(const uint8_t* image)
{
    size_t ridges = 0;
    for (size_t i = 0; i < kImageBytes; ++i)
        ridges += image[i] < 128;
    // Twice the percentage of pixels below 128, capped at 100; for example, 30% dark pixels give
    // 60.
    return static_cast<uint8_t>(ridges * 200 / kImageBytes > 100 ? 100 : ridges * 200 / kImageBytes);
}

void WriteBmp(const uint8_t* image, uint8_t* bmp)
{
    std::memset(bmp, 0, kBmpHeaderBytes);
    bmp[0] = 'B';
    bmp[1] = 'M';
    Put32(bmp + 2, kBmpBytes);
    Put32(bmp + 10, kBmpHeaderBytes);
    Put32(bmp + 14, 40);
    Put32(bmp + 18, kWidth);
    Put32(bmp + 22, kHeight);
    Put16(bmp + 26, 1);
    Put16(bmp + 28, 8);
    Put32(bmp + 34, kImageBytes);
    // Each of the 256 palette entries, at offset 54 + 4·level, is grey (level, level, level) with
    // a zero fourth byte.
    Put32(bmp + 46, 256);
    for (int level = 0; level < 256; ++level)
        std::memset(bmp + 54 + 4 * level, level, 3);
    // Bottom row first.
    for (int y = 0; y < kHeight; ++y)
        std::memcpy(bmp + kBmpHeaderBytes + static_cast<size_t>(kHeight - 1 - y) * kWidth,
                    image + static_cast<size_t>(y) * kWidth, kWidth);
}

bool ReadBmp(const uint8_t* bmp, uint8_t* image)
{
    // Only the signature, pixel offset, size and bit depth are checked. The palette is ignored,
    // and a negative (top-down) height fails the check.
    if (bmp[0] != 'B' || bmp[1] != 'M' || Get32(bmp + 10) != kBmpHeaderBytes || Get32(bmp + 18) != kWidth ||
        Get32(bmp + 22) != kHeight || bmp[28] != 8)
        return false;
    for (int y = 0; y < kHeight; ++y)
        std::memcpy(image + static_cast<size_t>(y) * kWidth,
                    bmp + kBmpHeaderBytes + static_cast<size_t>(kHeight - 1 - y) * kWidth, kWidth);
    return true;
}

}  // namespace velm::idfp
