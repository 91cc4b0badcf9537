// Regions of a desk photo that stand out from the desk, and their
// outlines as quadrilaterals.
//
// Five ways of telling document from desk, each failing where another
// holds: paper brighter than the desk (Otsu's split of the grey levels),
// paper whiter than a coloured desk, colours unlike those at the photo's
// edges, where the desk shows, closed outlines of the grey-level edges, and
// colourless paper wider than the squares of a checked desk.
#ifndef VELM_LIBSDK_LIBPRX_PROCESSING_OUTLINEQUADS_H
#define VELM_LIBSDK_LIBPRX_PROCESSING_OUTLINEQUADS_H

#include "QuadGeometry.h"

#include <opencv2/core.hpp>

#include <optional>
#include <vector>

namespace velm::prx {

class DetectionImage;

using Outline = std::vector<cv::Point>;

// How unlike the desk each pixel of bgr (8-bit BGR) is: the sum of the
// channel differences from the median colour along the photo's edges,
// where the desk shows. 8-bit.
cv::Mat DeskDistance(const cv::Mat& bgr);

// How far the desk's own colours stray from their median along the
// photo's edges: the level below which `share` of their distances lie.
int DeskSpread(const cv::Mat& distance, double share);

// How white each pixel of bgr (8-bit BGR) is: its least channel, high
// only where all three are. 8-bit.
cv::Mat Whiteness(const cv::Mat& bgr);

// 255 where each cue sees something on the desk, on the reduced copy.
std::vector<cv::Mat> ForegroundMasks(const DetectionImage& image, const cv::Mat& deskDistance,
                                     const cv::Mat& whiteness);

// 255 where the reduced grey copy shows no texture, cut apart along every
// edge: the face of a card on a checked cloth or a grained desk, which
// their pattern joins to the desk in every cue above (the squares and the
// grain's streaks are far smaller than the card).
cv::Mat SmoothRegions(const cv::Mat& grey);

// 255 on whatever lies on the desk: bright paper, colours unlike the
// desk's, closed outlines of strong edges.
cv::Mat ObjectMask(const DetectionImage& image);

// The outer outlines of a mask, largest first, at least minArea each.
std::vector<Outline> Outlines(const cv::Mat& mask, double minArea);

// The four clean corners of an outline (of its convex hull), clockwise, or
// nothing when it has no four.
std::optional<Quad> FourCorners(const Outline& outline);

// The smallest turned rectangle around an outline, clockwise.
Quad RectangleAround(const Outline& outline);

}  // namespace velm::prx

#endif  // VELM_LIBSDK_LIBPRX_PROCESSING_OUTLINEQUADS_H
