/*
 * Moves caller bitmaps into and out of OpenCV Mats. ViewDib wraps the caller's padded BGR rows
 * without copying, PaddedDib makes a Mat whose rows have the padded DIB stride, and PackBilevel
 * turns a 0/255 page into one bit a pixel.
 */
#include "Dib.h"

#include "Errors.h"

namespace velm::prx {

cv::Mat ViewDib(int32_t width, int32_t height, const void* dib24)
{
    exports::FailUnless(dib24 != nullptr, PRX_ERROR_INVALID_ARGUMENT);
    exports::FailUnless(width > 0 && height > 0 && width <= kMaxDibSide && height <= kMaxDibSide,
                        PRX_ERROR_INVALID_ARGUMENT);
    // The Mat borrows the caller's memory, so the bitmap must outlive it; the stride skips the
    // padding, e.g. width 5 gives 15 bytes a row, padded to 16.
    return cv::Mat(height, width, CV_8UC3, const_cast<void*>(dib24), DibStride(width));
}

PaddedDib::PaddedDib(const cv::Mat& image)
{
    const int channels = image.channels();
    const size_t stride = DibStride(image.cols, channels);
    // Rows whose length is already a multiple of 4 need no copy.
    if (image.depth() == CV_8U && image.step == stride && image.isContinuous()) {
        pixels = image;
        // pixels holds the reference on the image's data, which keeps this non-owning byte view
        // valid.
        buffer = cv::Mat(image.rows, static_cast<int>(image.step), CV_8UC1, image.data, image.step);
        return;
    }
    // Zero fill leaves each row's padding bytes at 0.
    buffer = cv::Mat(image.rows, static_cast<int>(stride), CV_8UC1, cv::Scalar(0));
    pixels = cv::Mat(image.rows, image.cols, CV_8UC(channels), buffer.data, buffer.step);
    image.copyTo(pixels);
}

std::vector<uint8_t> PackBilevel(const cv::Mat& binary)
{
    // Bytes a row rounded up to 4, e.g. 10 columns need 2 bytes, padded to 4.
    const size_t stride = ((static_cast<size_t>(binary.cols) + 7) / 8 + 3) & ~size_t{3};
    std::vector<uint8_t> bits(stride * static_cast<size_t>(binary.rows), 0);
    for (int y = 0; y < binary.rows; ++y) {
        const uint8_t* in = binary.ptr<uint8_t>(y);
        uint8_t* out = bits.data() + stride * static_cast<size_t>(y);
        for (int x = 0; x < binary.cols; ++x)
            if (in[x] >= 128)
                out[x >> 3] |= static_cast<uint8_t>(0x80u >> (x & 7));
    }
    return bits;
}

}  // namespace velm::prx
