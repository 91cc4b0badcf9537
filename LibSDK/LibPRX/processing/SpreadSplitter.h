// Cuts a photo of an open book or folded sheet into its two pages ("bpd").
#ifndef VELM_LIBSDK_LIBPRX_PROCESSING_SPREADSPLITTER_H
#define VELM_LIBSDK_LIBPRX_PROCESSING_SPREADSPLITTER_H

#include <opencv2/core.hpp>

namespace velm::prx {

struct PageSpread {
    cv::Mat left;
    cv::Mat right;
    int gutter = 0;  // the column cut at, pixels of the spread
};

class SpreadSplitter {
public:
    // The gutter is the darkest and most even vertical band in the middle
    // part of the spread (35 to 65 percent of the width): the
    // fold throws a shadow and carries no print. Fails with
    // PRX_ERROR_PROCESSING for an empty image or one under four pixels wide.
    PageSpread Split(const cv::Mat& bgr) const;

    // Just the column of the gutter.
    int FindGutter(const cv::Mat& bgr) const;
};

}  // namespace velm::prx

#endif  // VELM_LIBSDK_LIBPRX_PROCESSING_SPREADSPLITTER_H
