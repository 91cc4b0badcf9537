// Flattening of a curved page ("round"): a thick book pressed open under
// the desk camera bows its pages, so their top and bottom edges and every
// text line between them sag or bulge.
//
// The flattener finds the sheet, follows its top and bottom edges column
// by column, fits a smooth curve to each and moves every column up or down
// so that both edges become straight lines (keeping the page's own tilt,
// which deskew handles) and the rows between them follow proportionally.
// A page whose edges are already straight, or an image without a sheet
// set off from the desk, comes back unchanged.
#ifndef VELM_LIBSDK_LIBPRX_PROCESSING_PAGEFLATTENER_H
#define VELM_LIBSDK_LIBPRX_PROCESSING_PAGEFLATTENER_H

#include <opencv2/core.hpp>

namespace velm::prx {

class PageFlattener {
public:
    // Edges that stray less than this share of the image height from a
    // straight line count as straight.
    static constexpr double kStraightTolerance = 0.004;

    // 8-bit BGR in, the flattened image of the same size out.
    cv::Mat Flatten(const cv::Mat& bgr) const;
};

}  // namespace velm::prx

#endif  // VELM_LIBSDK_LIBPRX_PROCESSING_PAGEFLATTENER_H
