/*
 * Sizes a frame's reductions rounding up, and serves an already decoded 8-bit BGR frame, making
 * each reduction once by area averaging and keeping it for later asks.
 */
#include "FrameSource.h"

#include "../Errors.h"

#include <opencv2/imgproc.hpp>

namespace velm::prx {

void FrameSource::Expect(int) {}

cv::Size FrameSource::ReducedSize(int denominator) const
{
    const cv::Size full = Size();
    // Rounds up: a width of 1001 at denominator 2 gives (1001 + 1) / 2 = 501.
    return {(full.width + denominator - 1) / denominator, (full.height + denominator - 1) / denominator};
}

DecodedFrame::DecodedFrame(cv::Mat bgr) : frame_(std::move(bgr))
{
    exports::FailUnless(!frame_.empty() && frame_.type() == CV_8UC3, PRX_ERROR_PROCESSING);
}

cv::Mat DecodedFrame::Reduced(int denominator)
{
    exports::FailUnless(denominator == 1 || denominator == 2 || denominator == 4 || denominator == 8,
                        PRX_ERROR_INVALID_ARGUMENT);
    if (denominator == 1)
        return frame_;
    // The first ask adds an empty entry, which the resize fills; later asks return the same
    // pixels.
    cv::Mat& reduced = reduced_[denominator];
    if (reduced.empty())
        cv::resize(frame_, reduced, ReducedSize(denominator), 0, 0, cv::INTER_AREA);
    return reduced;
}

}  // namespace velm::prx
