// Where documents lie in a photo of a desk.
//
// The desk camera looks down on one sheet (or a few cards and receipts) on
// a desk of any colour or texture. The detector answers with
// quadrilaterals whose corners are fractions of the image width and height,
// so that a caller can apply them to the same scene at any capture size,
// as the preview hooks need (a preview frame is smaller than the capture).
//
// The search (DocumentSearch) takes rough outlines from several cues
// (bright paper, whiteness, colourless paper wider than a checked desk's
// squares, colours unlike the desk's, closed edges, and quadrilaterals of
// four long edge lines), moves every side of each onto
// the straight edge near it (EdgeFinder, QuadRefiner: so that a rounded
// card corner, a dog-ear, a pen or a hand over the edge do not move the
// corner, which is where the straight edges meet), scores how much each
// looks like a document's outline, and places the chosen one's sides on the
// photo itself to a fraction of a pixel. The cues come in rounds, quickest
// first (regions, then grey edge lines and the outlines around the best
// so far, then lines of colour and whiteness); a document found beyond
// doubt with the desk all round it ends the search early, as on most calm
// desks.
#ifndef VELM_LIBSDK_LIBPRX_PROCESSING_DOCUMENTDETECTOR_H
#define VELM_LIBSDK_LIBPRX_PROCESSING_DOCUMENTDETECTOR_H

#include <opencv2/core.hpp>

#include <array>
#include <cstddef>
#include <optional>
#include <vector>

namespace velm::prx {

// Corners in the order top-left, top-right, bottom-right, bottom-left of the
// document as the frame shows it (see OrderCorners), as fractions (0..1) of
// the image width and height.
struct DocumentQuad {
    std::array<cv::Point2f, 4> corners;
};

// The most objects one multi-object search reports (80 numbers of the
// preview hook: ten quadrilaterals of eight).
constexpr size_t kMaxDocumentObjects = 10;

class DocumentDetector {
public:
    // The one document of the photo: the outline that looks most like a
    // document's, the larger the better, not inside another that fits
    // fairly well (print on a sheet), covering at least 1.5 % of the image;
    // or, when no outline has four clean sides (a torn or crumpled sheet),
    // the smallest rotated rectangle around the largest region that stands
    // out from the desk. Nothing when the image shows no object. The image
    // is 8-bit BGR.
    std::optional<DocumentQuad> FindDocument(const cv::Mat& bgr) const;

    // Separate objects lying apart on the desk (cards side by side), the
    // largest first, at most maxObjects, each as its four corners found as
    // for FindDocument (from more regions of each cue, and from the smooth
    // faces a checked cloth or a grained desk hides from the cues) or, for
    // a thing without four clean sides (a coin), the rotated rectangle
    // around it. Specks under half a percent of the image are ignored.
    std::vector<DocumentQuad> FindObjects(const cv::Mat& bgr, size_t maxObjects = kMaxDocumentObjects) const;

    // Puts four points in the order top-left, top-right, bottom-right,
    // bottom-left, whatever their order in: clockwise as the frame shows
    // them, from the start of the edge that runs most nearly left to right
    // along the top. A page standing or lying, turned up to 45 degrees
    // either way, keeps its own top-left corner first.
    static std::array<cv::Point2f, 4> OrderCorners(const std::array<cv::Point2f, 4>& points);
};

}  // namespace velm::prx

#endif  // VELM_LIBSDK_LIBPRX_PROCESSING_DOCUMENTDETECTOR_H
