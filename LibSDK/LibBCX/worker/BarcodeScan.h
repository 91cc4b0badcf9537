// What the barcode worker does with an image: the region cut out as grey,
// and every code on it read with ZXing.
#ifndef VELM_LIBSDK_LIBBCX_WORKER_BARCODESCAN_H
#define VELM_LIBSDK_LIBBCX_WORKER_BARCODESCAN_H

#include <cstdint>
#include <string>
#include <vector>

namespace velm::bcx {

struct GreyImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;  // width x height, no row padding
};

struct Code {
    int32_t type;      // bcx_type
    std::string text;  // UTF-8
};

// The region of a 24-bit BGR bitmap (top row first, rows `stride` bytes),
// in percent: x = left / 100 x width, region width = (right - left) / 100 x
// width, each truncated, and alike for the rows. BCX_ERROR_INVALID_REGION
// when the region is outside 0 to 100, inverted, or less than a pixel.
int32_t CutRegion(const uint8_t* bgr, int width, int height, int stride, double left, double top, double right,
                  double bottom, GreyImage* region);

// Every code of every symbology ZXing reads, each once, two-dimensional
// codes first; matrix codes are also sought in windows of the image. An
// image with no code found is read again in candidate regions (set upright)
// and then turned by 22.5, 45 and 67.5 degrees.
std::vector<Code> ReadCodes(const GreyImage& image);

}  // namespace velm::bcx

#endif  // VELM_LIBSDK_LIBBCX_WORKER_BARCODESCAN_H
