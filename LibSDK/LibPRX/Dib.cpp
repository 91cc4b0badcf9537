#include "Dib.h"

#include "Errors.h"

namespace velm::prx {

cv::Mat ViewDib(int32_t width, int32_t height, const void *dib24)
{
    exports::FailUnless(dib24 != nullptr, PRX_ERROR_INVALID_ARGUMENT);
    exports::FailUnless(width > 0 && height > 0 && width <= kMaxDibSide && height <= kMaxDibSide,
                        PRX_ERROR_INVALID_ARGUMENT);
    return cv::Mat(height, width, CV_8UC3, const_cast<void *>(dib24), DibStride(width));
}

PaddedDib::PaddedDib(const cv::Mat &bgr)
{
    // Rows whose length is already a multiple of 4 need no copy.
    if (bgr.type() == CV_8UC3 && bgr.step == DibStride(bgr.cols) && bgr.isContinuous()) {
        pixels = bgr;
        buffer = cv::Mat(bgr.rows, static_cast<int>(bgr.step), CV_8UC1, bgr.data, bgr.step);
        return;
    }
    buffer = cv::Mat(bgr.rows, static_cast<int>(DibStride(bgr.cols)), CV_8UC1, cv::Scalar(0));
    pixels = cv::Mat(bgr.rows, bgr.cols, CV_8UC3, buffer.data, buffer.step);
    bgr.copyTo(pixels);
}

} // namespace velm::prx
