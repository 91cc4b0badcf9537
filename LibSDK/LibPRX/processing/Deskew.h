// Straightens a page whose text runs at a small slant ("adjust").
#ifndef VELM_LIBSDK_LIBPRX_PROCESSING_DESKEW_H
#define VELM_LIBSDK_LIBPRX_PROCESSING_DESKEW_H

#include <opencv2/core.hpp>

namespace velm::prx {

// Slants beyond this are taken as a page laid at an angle on purpose (or
// turned by a right angle) and left alone.
constexpr double kMaxSkewDegrees = 15.0;

class Deskew {
public:
    // The slant of the text lines in degrees, counter-clockwise positive as
    // the page is seen (the angle cv::getRotationMatrix2D takes), within
    // +-kMaxSkewDegrees; 0 for a page without enough text to tell. Found by
    // the projection profile: rows of dark pixels are sharpest (most
    // uneven) when projected along the text lines.
    double FindSkew(const cv::Mat& bgr) const;

    // The page turned back by the slant FindSkew finds, same size, the
    // uncovered corners filled with the page's own edge.
    cv::Mat Straighten(const cv::Mat& bgr) const;

    // The page turned counter-clockwise by degrees about its centre.
    static cv::Mat Rotate(const cv::Mat& bgr, double degrees);
};

}  // namespace velm::prx

#endif  // VELM_LIBSDK_LIBPRX_PROCESSING_DESKEW_H
