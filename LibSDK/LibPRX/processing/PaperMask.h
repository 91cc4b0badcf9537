// Which pixels of a desk photo are paper.
//
// Paper is brighter than almost every desk: Otsu's split between the two
// sets it apart even where its edge is soft. Page clean-up and curved-page
// flattening work on the one sheet this finds; the document detector looks
// for its outline.
#ifndef VELM_LIBSDK_LIBPRX_PROCESSING_PAPERMASK_H
#define VELM_LIBSDK_LIBPRX_PROCESSING_PAPERMASK_H

#include <opencv2/core.hpp>

namespace velm::prx {

// Grey levels between paper and desk below which Otsu's split is noise.
constexpr double kMinPaperContrast = 30.0;

// 255 where the (blurred, 8-bit grey) image is paper, 0 elsewhere; all 0
// when the image has no two levels far enough apart to tell paper from desk.
cv::Mat PaperMask(const cv::Mat& grey);

// The one sheet of an 8-bit BGR image at full size: the largest paper
// region with the print inside it filled in, 255 on the sheet. Empty when
// no sheet covers at least minShare of the image, or when paper covers
// (almost) all of it, which leaves nothing to set apart.
cv::Mat SheetMask(const cv::Mat& bgr, double minShare = 0.2);

}  // namespace velm::prx

#endif  // VELM_LIBSDK_LIBPRX_PROCESSING_PAPERMASK_H
