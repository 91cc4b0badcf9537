// Clean-up of a page after it was cut from the desk photo.
//
//  - Border trim cuts a fixed share off every side: models whose lens
//    shows the rim of their base plate trim it away.
//  - Edge repair gives the paper's own colour to what lies along the
//    page's edges but is not paper: the desk showing in a corner the
//    cut did not quite reach, a torn or folded corner, the shadow strip
//    under a sheet's edge. Only narrow regions that touch the border are
//    repaired; anything reaching deeper into the page is content.
//  - Page fill paints everything outside the sheet white, however large:
//    the desk around a page captured whole, fingers holding it flat.
//
// Each works on 8-bit BGR and leaves a page without a recognisable sheet
// (all paper, or no paper at all) as it is.
#ifndef VELM_LIBSDK_LIBPRX_PROCESSING_PAGECLEANUP_H
#define VELM_LIBSDK_LIBPRX_PROCESSING_PAGECLEANUP_H

#include <opencv2/core.hpp>

namespace velm::prx {

class PageCleanup {
public:
    // The share of each side border trim removes.
    static constexpr double kBorderTrimShare = 0.02;
    // How far into the page, as a share of its width or height, a region
    // may reach and still count as a flaw of the edge.
    static constexpr double kEdgeRepairDepth = 0.06;

    static cv::Mat TrimBorder(const cv::Mat& page);
    static void RepairEdges(cv::Mat& page);
    static void FillAroundSheet(cv::Mat& page);

    // The colour of the paper: the per-channel median of the sheet's
    // pixels.
    static cv::Scalar PaperColour(const cv::Mat& page, const cv::Mat& sheet);
};

}  // namespace velm::prx

#endif  // VELM_LIBSDK_LIBPRX_PROCESSING_PAGECLEANUP_H
