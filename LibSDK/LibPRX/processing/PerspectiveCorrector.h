// Flattens a document photographed at a slant into an upright rectangle.
#ifndef VELM_LIBSDK_LIBPRX_PROCESSING_PERSPECTIVECORRECTOR_H
#define VELM_LIBSDK_LIBPRX_PROCESSING_PERSPECTIVECORRECTOR_H

#include "DocumentDetector.h"

#include <opencv2/core.hpp>

namespace velm::prx {

class PerspectiveCorrector {
public:
    // Maps the quadrilateral of bgr (corners as fractions of its size) onto
    // an upright rectangle. Its aspect is that of the mean top-and-bottom
    // width over the mean left-and-right height, which a document camera
    // looking nearly straight down sees with little error; it is then
    // enlarged until the longest edge of the quadrilateral keeps its length,
    // so that no detail is shrunk away. Bicubic interpolation keeps small
    // print sharp. Fails with PRX_ERROR_PROCESSING for an empty image or a
    // quadrilateral that collapses to less than two pixels on a side.
    cv::Mat Warp(const cv::Mat& bgr, const DocumentQuad& quad) const;
    // The same with the corners in pixels of bgr, the rectangle resized by
    // scale in the same pass: one interpolation from the photo to the
    // page's final size. A page shrunk to less than half is warped at its
    // own size and then averaged down, so that fine print does not alias.
    cv::Mat Warp(const cv::Mat& bgr, const std::array<cv::Point2f, 4>& corners, double scale) const;

    // The size of the rectangle Warp makes for that quadrilateral.
    static cv::Size TargetSize(const cv::Size& imageSize, const DocumentQuad& quad);
    // The same for corners in pixels, at scale 1.
    static cv::Size TargetSize(const std::array<cv::Point2f, 4>& corners);
};

}  // namespace velm::prx

#endif  // VELM_LIBSDK_LIBPRX_PROCESSING_PERSPECTIVECORRECTOR_H
