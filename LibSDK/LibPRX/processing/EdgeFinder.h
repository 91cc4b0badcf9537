// Finds the straight edge of a document near where a side is thought to
// be: colour profiles across the side at many places along it, the steps
// in them, and the one straight line most of those steps agree on. Steps
// where a pen, a hand or a fold covers the edge, where a rounded card
// corner leaves it, or in the print inside the sheet, do not agree with the
// line and are left out; the side then runs on where the straight edge
// would, so that neighbouring sides meet at the true corner.
#ifndef VELM_LIBSDK_LIBPRX_PROCESSING_EDGEFINDER_H
#define VELM_LIBSDK_LIBPRX_PROCESSING_EDGEFINDER_H

#include "QuadGeometry.h"

#include <opencv2/core.hpp>

#include <algorithm>
#include <vector>

namespace velm::prx {

struct EdgeSearch {
    float radius = 10;       // how far either side of the side to look (pixels)
    int places = 40;         // profiles along the side
    float from = 0.06f;      // the part of the side searched, from its start..
    float to = 0.94f;        // ..to its end, as parts of its length
    int spread = 1;          // samples either side along the edge, averaged
    float tolerance = 1.5f;  // how far a step may lie off the line and agree (pixels)
    // The same as a part of the side's length, whichever is larger: a
    // curled sheet's edge bows away from the straight line by that much.
    float bow = 0.0f;

    // The tolerance for a side of that length.
    float ToleranceFor(float length) const { return std::max(tolerance, bow * length); }
};

struct SideFit {
    StraightLine line;
    bool found = false;
    float support = 0;   // share of places whose step lies on the line
    float contrast = 0;  // median step there (colour levels across two pixels)
};

// How far a side, where it is, is borne out by the image.
struct SideEvidence {
    float support = 0;   // share of places with a step on the side
    float contrast = 0;  // median step there
    // The largest share of places with a step on any one line beside the
    // side outside it: the desk's grain, stripes or checks, or an edge
    // further out. A document's edge stands alone.
    float rival = 0;
};

class EdgeFinder {
public:
    // image: 8-bit or float BGR, kept by reference.
    explicit EdgeFinder(const cv::Mat& image) : image_(image) {}

    // The straight edge near the side from a to b of a clockwise outline.
    SideFit FitSide(const cv::Point2f& a, const cv::Point2f& b, const EdgeSearch& search) const;

    // The evidence for the side from a to b as it lies.
    SideEvidence Measure(const cv::Point2f& a, const cv::Point2f& b, const EdgeSearch& search) const;

    // How well the straight line from a to b, continued by `beyond` parts
    // of its length past b, is an edge there as strong as contrast, with the
    // outside on the same side: a side that goes on past its corner is
    // not the side of a document.
    float Overshoot(const cv::Point2f& a, const cv::Point2f& b, float beyond, float contrast) const;

    // How far (pixels) the edge along the line from a to b goes on past b
    // without a break, up to `reach`: steps of any direction of colour
    // change, at least `step` strong.
    float GoesOn(const cv::Point2f& a, const cv::Point2f& b, float reach, float step) const;

    cv::Size Size() const { return image_.size(); }

    // One place along a side, and which ways are along and out.
    struct Place {
        cv::Point2f at, along, outward;
    };

private:
    cv::Vec3f Sample(float x, float y) const;
    // The unit colour change from inside to outside the side, or zero
    // when the two sides hardly differ.
    cv::Vec3f Across(const cv::Point2f& a, const cv::Point2f& b, float radius, const EdgeSearch& search) const;
    // Steps across the side at one place, offsets -radius..radius: colour
    // differences over two pixels along across (their size when across is
    // zero).
    void Profile(const Place& place, int radius, int spread, const cv::Vec3f& across, std::vector<float>& g) const;
    // Average colour along the side over the band of offsets [near, far]
    // (positive outwards) at the given places.
    cv::Vec3f Band(const cv::Point2f& a, const cv::Point2f& b, float near, float far, const EdgeSearch& search) const;

    const cv::Mat& image_;
};

}  // namespace velm::prx

#endif  // VELM_LIBSDK_LIBPRX_PROCESSING_EDGEFINDER_H
