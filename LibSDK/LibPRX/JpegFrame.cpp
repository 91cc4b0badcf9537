#include "JpegFrame.h"

namespace velm::prx {

JpegFrame::JpegFrame(const ImageKit &kit, const std::vector<uint8_t> &jpeg)
    : kit_(kit), jpeg_(jpeg), size_(kit.JpegSize(jpeg))
{
}

cv::Mat JpegFrame::Reduced(int denominator)
{
    auto found = decoded_.find(denominator);
    if (found == decoded_.end()) {
        auto pending = pending_.find(denominator);
        ImkImage image;
        if (pending != pending_.end()) {
            std::future<ImkImage> decoding = std::move(pending->second);
            pending_.erase(pending);
            image = decoding.get(); // a failed decoding throws its failure here
        } else {
            image = kit_.DecodeJpeg(jpeg_, denominator);
        }
        found = decoded_.emplace(denominator, std::move(image)).first;
    }
    return found->second.pixels;
}

void JpegFrame::Expect(int denominator)
{
    if (decoded_.count(denominator) != 0 || pending_.count(denominator) != 0)
        return;
    try {
        pending_.emplace(denominator, std::async(std::launch::async, [this, denominator] {
                             return kit_.DecodeJpeg(jpeg_, denominator);
                         }));
    } catch (const std::system_error &) {
        // No thread to be had: Reduced decodes it when it is asked for.
    }
}

} // namespace velm::prx
