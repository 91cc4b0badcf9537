// The camera's JPEG as a job's frame: LibIMK decodes it at the reduction
// each step asks for, and keeps each reduction for the job.
#ifndef VELM_LIBSDK_LIBPRX_JPEGFRAME_H
#define VELM_LIBSDK_LIBPRX_JPEGFRAME_H

#include "FrameSource.h"
#include "ImageKit.h"

#include <map>
#include <vector>

namespace velm::prx {

class JpegFrame : public FrameSource {
public:
    // Reads the frame's size; PRX_ERROR_PROCESSING for no readable JPEG.
    // Both must outlive the frame.
    JpegFrame(const ImageKit& kit, const std::vector<uint8_t>& jpeg);

    cv::Size Size() const override { return size_; }
    cv::Mat Reduced(int denominator) override;
    // A reduction smaller than the one the job will need is then averaged
    // down from that one rather than decoded: decoding reads the whole
    // file whatever the reduction (reading costs more than the inverse
    // DCT saves), so one decode serves both.
    void Expect(int denominator) override;

private:
    const ImageKit& kit_;
    const std::vector<uint8_t>& jpeg_;
    cv::Size size_;
    int expected_ = 0;  // 0: none
    std::map<int, ImkImage> decoded_;
};

}  // namespace velm::prx

#endif  // VELM_LIBSDK_LIBPRX_JPEGFRAME_H
