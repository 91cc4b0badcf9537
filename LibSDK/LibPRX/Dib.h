// The 24-bit bitmaps that cross LibPRX's border: top row first, BGR, each
// row padded to 4 bytes.
#ifndef VELM_LIBSDK_LIBPRX_DIB_H
#define VELM_LIBSDK_LIBPRX_DIB_H

#include <opencv2/core.hpp>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace velm::prx {

// The largest side a caller's bitmap may have; larger sizes are taken as
// a caller's mistake rather than a frame.
constexpr int32_t kMaxDibSide = 30000;

constexpr size_t DibStride(int32_t width, int channels = 3)
{
    return (static_cast<size_t>(width) * channels + 3) & ~size_t{3};
}

// A view of the caller's bitmap, no copy; fails with
// PRX_ERROR_INVALID_ARGUMENT for a null bitmap or a size out of range.
cv::Mat ViewDib(int32_t width, int32_t height, const void* dib24);

// An 8-bit page of 0 and 255 as a bilevel DIB: one bit a pixel, the
// leftmost in the high bit, 1 for white; rows padded to 4 bytes.
std::vector<uint8_t> PackBilevel(const cv::Mat& binary);

// A bitmap laid out as the border wants it (BGR, or 8-bit grey), and the
// same pixels as a Mat.
// An image whose rows are laid out so already is used in place: writing
// through Data() then writes into that image.
struct PaddedDib {
    cv::Mat buffer;  // rows of DibStride bytes
    cv::Mat pixels;  // view into buffer, of the image's type

    explicit PaddedDib(const cv::Mat& bgr);
    void* Data() { return buffer.data; }
};

}  // namespace velm::prx

#endif  // VELM_LIBSDK_LIBPRX_DIB_H
