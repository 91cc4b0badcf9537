/*
 * Geometry for document outlines, with screen coordinates (y down) and corners assumed clockwise.
 * A line is a point plus a unit direction, either through two points or fitted to weighted points
 * along their principal axis. Meet intersects two lines, and QuadFromSides turns four side lines
 * into corners. The remaining helpers check, measure, compare and reorder the resulting quads.
 */
#include "QuadGeometry.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace velm::prx {

float StraightLine::Inward(const cv::Point2f& p) const
{
    const cv::Point2f d = p - point;
    // Dot product of d with the inward normal (-direction.y, direction.x). For direction (1,0),
    // the point one pixel below gives +1.
    return d.x * -direction.y + d.y * direction.x;
}

StraightLine LineThrough(const cv::Point2f& a, const cv::Point2f& b)
{
    const cv::Point2f d = b - a;
    // The floor stops coincident a and b from dividing by zero; they then get a zero direction.
    const float length = std::max(1e-6f, std::hypot(d.x, d.y));
    return {a, d / length};
}

std::optional<StraightLine> FitLine(const std::vector<cv::Point2f>& points, const std::vector<float>& weights)
{
    double sw = 0, sx = 0, sy = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        // weights must have at least as many entries as points.
        sw += weights[i];
        sx += weights[i] * points[i].x;
        sy += weights[i] * points[i].y;
    }
    if (points.size() < 2 || sw <= 0)
        return std::nullopt;
    const double mx = sx / sw, my = sy / sw;
    double xx = 0, xy = 0, yy = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        const double dx = points[i].x - mx, dy = points[i].y - my;
        xx += weights[i] * dx * dx;
        xy += weights[i] * dx * dy;
        yy += weights[i] * dy * dy;
    }
    // The direction of largest spread: the principal axis of the points.
    const double angle = 0.5 * std::atan2(2 * xy, xx - yy);
    // Every point sits at the mean, so no direction can be fitted.
    if (xx + yy <= 0)
        return std::nullopt;
    return StraightLine{cv::Point2f(static_cast<float>(mx), static_cast<float>(my)),
                        cv::Point2f(static_cast<float>(std::cos(angle)), static_cast<float>(std::sin(angle)))};
}

std::optional<cv::Point2f> Meet(const StraightLine& a, const StraightLine& b)
{
    const float cross = a.direction.x * b.direction.y - a.direction.y * b.direction.x;
    // For unit directions this is the sine of the angle between them, so lines within about 0.06
    // degrees of parallel give nothing.
    if (std::abs(cross) < 1e-3f)
        return std::nullopt;
    const cv::Point2f d = b.point - a.point;
    const float t = (d.x * b.direction.y - d.y * b.direction.x) / cross;
    return a.point + a.direction * t;
}

std::optional<Quad> QuadFromSides(const std::array<StraightLine, 4>& sides)
{
    Quad quad;
    for (size_t i = 0; i < 4; ++i) {
        // Corner i is where the previous side meets side i.
        const auto corner = Meet(sides[(i + 3) % 4], sides[i]);
        if (!corner)
            return std::nullopt;
        quad[i] = *corner;
    }
    return quad;
}

double QuadArea(const Quad& quad)
{
    return std::abs(cv::contourArea(std::vector<cv::Point2f>(quad.begin(), quad.end())));
}

double Perimeter(const Quad& quad)
{
    double length = 0;
    for (size_t i = 0; i < 4; ++i)
        length += cv::norm(quad[(i + 1) % 4] - quad[i]);
    return length;
}

bool IsPlausibleQuad(const Quad& quad, double minDegrees)
{
    const double limit = std::cos(minDegrees * CV_PI / 180);
    for (size_t i = 0; i < 4; ++i) {
        const cv::Point2f in = quad[i] - quad[(i + 3) % 4], out = quad[(i + 1) % 4] - quad[i];
        // Clockwise on screen (y down): every turn is to the right.
        if (in.x * out.y - in.y * out.x <= 0)
            return false;
        // A cosine beyond the limit means the angle is under minDegrees or over 180 - minDegrees;
        // 30 degrees gives a limit of about 0.866.
        const double cosine = -(in.x * out.x + in.y * out.y) / (cv::norm(in) * cv::norm(out) + 1e-9);
        if (std::abs(cosine) > limit)
            return false;
    }
    return true;
}

float CornerDistance(const Quad& a, const Quad& b)
{
    float worst = 0;
    for (size_t i = 0; i < 4; ++i)
        worst = std::max(worst, static_cast<float>(cv::norm(a[i] - b[i])));
    return worst;
}

float AlignedCornerDistance(const Quad& a, const Quad& b)
{
    float best = CornerDistance(a, b);
    // Only rotations of b are tried, never its reverse order.
    for (size_t shift = 1; shift < 4; ++shift) {
        Quad turned;
        for (size_t i = 0; i < 4; ++i)
            turned[i] = b[(i + shift) % 4];
        best = std::min(best, CornerDistance(a, turned));
    }
    return best;
}

Quad Clockwise(const Quad& quad)
{
    cv::Point2f centre(0, 0);
    for (const auto& p : quad)
        centre += p * 0.25f;
    Quad sorted = quad;
    std::sort(sorted.begin(), sorted.end(), [&](const cv::Point2f& a, const cv::Point2f& b) {
        // With y down, ascending atan2 around the corner mean runs clockwise on screen.
        return std::atan2(a.y - centre.y, a.x - centre.x) < std::atan2(b.y - centre.y, b.x - centre.x);
    });
    return sorted;
}

Quad Scaled(const Quad& quad, double factor)
{
    Quad out;
    for (size_t i = 0; i < 4; ++i)
        out[i] = quad[i] * static_cast<float>(factor);
    return out;
}

}  // namespace velm::prx
