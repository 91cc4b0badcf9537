// Flattens a document photographed at a slant into an upright rectangle.
#pragma once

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
    cv::Mat Warp(const cv::Mat &bgr, const DocumentQuad &quad) const;

    // The size of the rectangle Warp makes for that quadrilateral.
    static cv::Size TargetSize(const cv::Size &imageSize, const DocumentQuad &quad);
};

} // namespace velm::prx
