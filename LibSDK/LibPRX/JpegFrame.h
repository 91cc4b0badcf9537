// The camera's JPEG as a job's frame: LibIMK decodes it at the reduction
// each step asks for, and keeps each decoded reduction for the job.
#pragma once

#include "FrameSource.h"
#include "ImageKit.h"

#include <future>
#include <map>
#include <vector>

namespace velm::prx {

class JpegFrame : public FrameSource {
public:
    // Reads the frame's size; PRX_ERROR_PROCESSING for no readable JPEG.
    // Both must outlive the frame.
    JpegFrame(const ImageKit &kit, const std::vector<uint8_t> &jpeg);
    // Waits for a decoding that is still running.
    ~JpegFrame() override = default;

    cv::Size Size() const override { return size_; }
    cv::Mat Reduced(int denominator) override;
    // Starts decoding that reduction on a thread of its own, so that it
    // runs while the job searches a smaller one for the page.
    void Expect(int denominator) override;

private:
    const ImageKit &kit_;
    const std::vector<uint8_t> &jpeg_;
    cv::Size size_;
    std::map<int, ImkImage> decoded_;
    std::map<int, std::future<ImkImage>> pending_;
};

} // namespace velm::prx
