// Where a capture job takes its pixels from: the camera's frame, decoded no
// further than the job needs. A JPEG frame decodes at 1/2, 1/4 or 1/8 of
// its size, so a page wanted at a low resolution asks for a reduced frame;
// only a page that needs every pixel asks for the whole frame. Finding the
// page asks for a reduced frame too, which comes from the same decode.
#ifndef VELM_LIBSDK_LIBPRX_PROCESSING_FRAMESOURCE_H
#define VELM_LIBSDK_LIBPRX_PROCESSING_FRAMESOURCE_H

#include <opencv2/core.hpp>

#include <map>

namespace velm::prx {

class FrameSource {
public:
    virtual ~FrameSource() = default;

    // The frame's full size.
    virtual cv::Size Size() const = 0;
    // The whole frame reduced by denominator (1, 2, 4 or 8), 8-bit BGR of
    // ReducedSize(denominator). The pixels stay the source's: they live as
    // long as it does, and the caller may change them.
    virtual cv::Mat Reduced(int denominator) = 0;
    // Tells that Reduced(denominator) will be asked for, so that a source
    // may make smaller reductions from it. Does nothing here.
    virtual void Expect(int denominator);

    // Sizes round up, as JPEG's reduced decoding does.
    cv::Size ReducedSize(int denominator) const;
};

// A frame already decoded: its reductions are area averages of it.
class DecodedFrame : public FrameSource {
public:
    explicit DecodedFrame(cv::Mat bgr);

    cv::Size Size() const override { return frame_.size(); }
    cv::Mat Reduced(int denominator) override;

private:
    cv::Mat frame_;
    std::map<int, cv::Mat> reduced_;
};

}  // namespace velm::prx

#endif  // VELM_LIBSDK_LIBPRX_PROCESSING_FRAMESOURCE_H
