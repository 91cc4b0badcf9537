// A desk photo as the document detector works on it: a reduced, smoothed
// copy to find outlines on, and the photo itself to place their edges on.
#ifndef VELM_LIBSDK_LIBPRX_PROCESSING_DETECTIONIMAGE_H
#define VELM_LIBSDK_LIBPRX_PROCESSING_DETECTIONIMAGE_H

#include "QuadGeometry.h"

#include <opencv2/core.hpp>

namespace velm::prx {

class DetectionImage {
public:
    // bgr: 8-bit BGR, kept by reference. The copy is reduced by a whole
    // factor to the nearest of workingSide pixels on its longer side.
    DetectionImage(const cv::Mat& bgr, int workingSide);

    const cv::Mat& Photo() const { return photo_; }
    const cv::Mat& Bgr() const { return bgr_; }          // reduced, 8-bit BGR
    const cv::Mat& Colours() const { return colours_; }  // the same, CV_32FC3
    const cv::Mat& Grey() const { return grey_; }        // reduced, CV_8U
    cv::Size Size() const { return grey_.size(); }
    double Area() const { return static_cast<double>(grey_.total()); }
    // Reduced pixels per photo pixel.
    double Scale() const { return scale_; }
    // From reduced pixels to photo pixels (pixel centres at whole numbers).
    Quad ToPhoto(const Quad& quad) const;
    Quad ToReduced(const Quad& quad) const;

private:
    const cv::Mat& photo_;
    cv::Mat bgr_, colours_, grey_;
    double scale_ = 1.0;
};

}  // namespace velm::prx

#endif  // VELM_LIBSDK_LIBPRX_PROCESSING_DETECTIONIMAGE_H
