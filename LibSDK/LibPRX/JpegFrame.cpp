/*
 * Caches decodes of one JPEG by denominator. Reduced returns a stored reduction, or decodes a new
 * one, or, when Expect has named a smaller denominator, area-resizes that reduction's pixels.
 */
#include "JpegFrame.h"

#include <opencv2/imgproc.hpp>

namespace velm::prx {

JpegFrame::JpegFrame(const ImageKit& kit, const std::vector<uint8_t>& jpeg)
    : kit_(kit), jpeg_(jpeg), size_(kit.JpegSize(jpeg))
{
}

cv::Mat JpegFrame::Reduced(int denominator)
{
    auto found = decoded_.find(denominator);
    if (found != decoded_.end())
        return found->second.pixels;
    ImkImage image;
    if (expected_ != 0 && expected_ < denominator) {
        // Example: after Expect(2), Reduced(8) decodes once at 2 and averages down from it.
        cv::resize(Reduced(expected_), image.pixels, ReducedSize(denominator), 0, 0, cv::INTER_AREA);
    } else {
        image = kit_.DecodeJpeg(jpeg_, denominator);
    }
    return decoded_.emplace(denominator, std::move(image)).first->second.pixels;
}

void JpegFrame::Expect(int denominator)
{
    if (expected_ == 0 || denominator < expected_)
        expected_ = denominator;
}

}  // namespace velm::prx
