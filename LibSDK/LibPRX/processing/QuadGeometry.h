// Straight lines and four-sided outlines, as the document detector needs
// them: fitting lines to edge points, meeting points, plausible shapes.
#ifndef VELM_LIBSDK_LIBPRX_PROCESSING_QUADGEOMETRY_H
#define VELM_LIBSDK_LIBPRX_PROCESSING_QUADGEOMETRY_H

#include <opencv2/core.hpp>

#include <array>
#include <optional>
#include <vector>

namespace velm::prx {

using Quad = std::array<cv::Point2f, 4>;

// The line through point along the unit direction.
struct StraightLine {
    cv::Point2f point;
    cv::Point2f direction;

    // Signed distance of p from the line, positive to the right of the
    // direction as seen on screen (y down): the inside, for a side of an
    // outline running clockwise.
    float Inward(const cv::Point2f& p) const;
    // The unit normal pointing to that side.
    cv::Point2f InwardNormal() const { return {-direction.y, direction.x}; }
};

StraightLine LineThrough(const cv::Point2f& a, const cv::Point2f& b);

// Least-squares line through points, each counting with its weight.
std::optional<StraightLine> FitLine(const std::vector<cv::Point2f>& points, const std::vector<float>& weights);

// Where two lines meet; nothing for lines (nearly) parallel.
std::optional<cv::Point2f> Meet(const StraightLine& a, const StraightLine& b);

// The quadrilateral whose sides lie on four lines, side i from corner i to
// corner i + 1; nothing when two neighbouring sides do not meet.
std::optional<Quad> QuadFromSides(const std::array<StraightLine, 4>& sides);

double QuadArea(const Quad& quad);
double Perimeter(const Quad& quad);
// Convex, corners in clockwise order on screen, every inner angle between
// minDegrees and 180 - minDegrees.
bool IsPlausibleQuad(const Quad& quad, double minDegrees);
// Largest distance between corresponding corners.
float CornerDistance(const Quad& a, const Quad& b);
// The same for two clockwise quads whichever corner each starts from.
float AlignedCornerDistance(const Quad& a, const Quad& b);
// The corners, clockwise on screen from any start.
Quad Clockwise(const Quad& quad);
Quad Scaled(const Quad& quad, double factor);

}  // namespace velm::prx

#endif  // VELM_LIBSDK_LIBPRX_PROCESSING_QUADGEOMETRY_H
