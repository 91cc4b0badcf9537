#include "DocumentDetector.h"

#include "PaperMask.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace velm::prx {
namespace {

// Outlines are searched on a reduced copy: sheet edges are long straight
// lines that survive the reduction, while paper texture and print do not.
constexpr int kWorkingSide = 1024;
// A document covers at least this part of the photo; smaller outlines are
// print on the sheet or things on the desk.
constexpr double kMinDocumentArea = 0.08;
constexpr double kMinObjectArea = 0.005;
// Corner search tolerance, as a part of the outline's perimeter.
constexpr double kPolygonTolerance = 0.02;

struct WorkingImage {
    cv::Mat grey;
    double scale = 1.0; // working pixels per source pixel
};

cv::Mat Grey(const cv::Mat &image)
{
    if (image.channels() == 1)
        return image;
    cv::Mat grey;
    cv::cvtColor(image, grey, cv::COLOR_BGR2GRAY);
    return grey;
}

WorkingImage Reduce(const cv::Mat &bgr)
{
    WorkingImage work;
    cv::Mat grey = Grey(bgr);
    const int side = std::max(bgr.cols, bgr.rows);
    work.scale = side > kWorkingSide ? static_cast<double>(kWorkingSide) / side : 1.0;
    if (work.scale < 1.0)
        cv::resize(grey, grey, cv::Size(), work.scale, work.scale, cv::INTER_AREA);
    cv::GaussianBlur(grey, work.grey, cv::Size(5, 5), 0);
    return work;
}

// Canny thresholds follow the image's own brightness, so that dim and
// bright desks give edges alike.
cv::Mat EdgeMask(const cv::Mat &grey)
{
    cv::Mat sorted = grey.reshape(1, 1).clone();
    cv::sort(sorted, sorted, cv::SORT_ASCENDING);
    const double median = sorted.at<uint8_t>(sorted.cols / 2);
    cv::Mat edges;
    cv::Canny(grey, edges, std::max(10.0, 0.66 * median * 0.5), std::max(30.0, 1.33 * median * 0.5));
    // Close the small gaps the sheet's edge leaves where it meets a shadow.
    cv::morphologyEx(edges, edges, cv::MORPH_CLOSE, cv::getStructuringElement(cv::MORPH_RECT, {5, 5}));
    return edges;
}

std::vector<std::vector<cv::Point>> OuterContours(const cv::Mat &mask)
{
    std::vector<std::vector<cv::Point>> contours;
    cv::findContours(mask, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
    std::sort(contours.begin(), contours.end(),
              [](const auto &a, const auto &b) { return cv::contourArea(a) > cv::contourArea(b); });
    return contours;
}

std::optional<std::array<cv::Point2f, 4>> FourCorners(const std::vector<cv::Point> &contour)
{
    std::vector<cv::Point> hull, polygon;
    cv::convexHull(contour, hull);
    cv::approxPolyDP(hull, polygon, kPolygonTolerance * cv::arcLength(hull, true), true);
    if (polygon.size() != 4 || !cv::isContourConvex(polygon))
        return std::nullopt;
    std::array<cv::Point2f, 4> corners;
    for (size_t i = 0; i < 4; ++i)
        corners[i] = polygon[i];
    return corners;
}

std::array<cv::Point2f, 4> RectangleAround(const std::vector<cv::Point> &contour)
{
    std::array<cv::Point2f, 4> corners;
    cv::minAreaRect(contour).points(corners.data());
    return corners;
}

// Corners found on the reduced copy are moved onto the true corner at full
// resolution, where a pixel of the reduced copy spans several.
void RefineCorners(const cv::Mat &bgr, double scale, std::array<cv::Point2f, 4> &corners)
{
    if (scale >= 1.0)
        return;
    const cv::Mat grey = Grey(bgr);
    std::vector<cv::Point2f> points(corners.begin(), corners.end());
    const int window = std::max(3, static_cast<int>(std::lround(1.5 / scale)));
    cv::cornerSubPix(grey, points, {window, window}, {-1, -1},
                     cv::TermCriteria(cv::TermCriteria::EPS | cv::TermCriteria::COUNT, 30, 0.05));
    for (size_t i = 0; i < 4; ++i) {
        // A corner that wanders off (print near the corner) keeps its place.
        const cv::Point2f moved = points[i] - corners[i];
        if (std::hypot(moved.x, moved.y) <= 2.0 * window)
            corners[i] = points[i];
    }
}

DocumentQuad ToFractions(const std::array<cv::Point2f, 4> &pixels, const cv::Size &size)
{
    DocumentQuad quad;
    const auto ordered = DocumentDetector::OrderCorners(pixels);
    for (size_t i = 0; i < 4; ++i) {
        quad.corners[i] = {std::clamp(ordered[i].x / static_cast<float>(size.width), 0.0f, 1.0f),
                           std::clamp(ordered[i].y / static_cast<float>(size.height), 0.0f, 1.0f)};
    }
    return quad;
}

std::array<cv::Point2f, 4> Scaled(std::array<cv::Point2f, 4> corners, double factor)
{
    for (auto &corner : corners)
        corner *= static_cast<float>(factor);
    return corners;
}

} // namespace

std::array<cv::Point2f, 4> DocumentDetector::OrderCorners(const std::array<cv::Point2f, 4> &points)
{
    // Sorted by angle around the centre, the corners come clockwise on
    // screen (y grows downwards), from wherever.
    cv::Point2f centre(0, 0);
    for (const auto &point : points)
        centre += point * 0.25f;
    std::array<cv::Point2f, 4> around = points;
    const auto angle = [&](const cv::Point2f &p) { return std::atan2(p.y - centre.y, p.x - centre.x); };
    std::sort(around.begin(), around.end(), [&](const auto &a, const auto &b) { return angle(a) < angle(b); });
    // The top edge is the one that runs most nearly left to right; the
    // top-left corner is where it begins. A page standing, lying or turned
    // up to 45 degrees either way keeps its own top-left first.
    size_t top = 0;
    double best = -2.0;
    for (size_t i = 0; i < 4; ++i) {
        const cv::Point2f edge = around[(i + 1) % 4] - around[i];
        const double rightwards = edge.x / std::max(1e-9, std::hypot(static_cast<double>(edge.x), static_cast<double>(edge.y)));
        if (rightwards > best) {
            best = rightwards;
            top = i;
        }
    }
    std::array<cv::Point2f, 4> ordered;
    for (size_t i = 0; i < 4; ++i)
        ordered[i] = around[(top + i) % 4];
    return ordered;
}

std::optional<DocumentQuad> DocumentDetector::FindDocument(const cv::Mat &bgr) const
{
    if (bgr.empty())
        return std::nullopt;
    const WorkingImage work = Reduce(bgr);
    const double minArea = kMinDocumentArea * work.grey.total();
    std::vector<cv::Point> fallback;
    for (const cv::Mat &mask : {PaperMask(work.grey), EdgeMask(work.grey)}) {
        for (const auto &contour : OuterContours(mask)) {
            if (cv::contourArea(contour) < minArea)
                break;
            if (auto corners = FourCorners(contour)) {
                auto pixels = Scaled(*corners, 1.0 / work.scale);
                RefineCorners(bgr, work.scale, pixels);
                return ToFractions(pixels, bgr.size());
            }
            if (fallback.empty())
                fallback = contour;
        }
    }
    if (fallback.empty())
        return std::nullopt;
    return ToFractions(Scaled(RectangleAround(fallback), 1.0 / work.scale), bgr.size());
}

std::vector<DocumentQuad> DocumentDetector::FindObjects(const cv::Mat &bgr, size_t maxObjects) const
{
    std::vector<DocumentQuad> objects;
    if (bgr.empty())
        return objects;
    const WorkingImage work = Reduce(bgr);
    cv::Mat mask = PaperMask(work.grey) | EdgeMask(work.grey);
    const double minArea = kMinObjectArea * work.grey.total();
    for (const auto &contour : OuterContours(mask)) {
        if (objects.size() >= maxObjects || cv::contourArea(contour) < minArea)
            break;
        const auto corners = FourCorners(contour).value_or(RectangleAround(contour));
        objects.push_back(ToFractions(Scaled(corners, 1.0 / work.scale), bgr.size()));
    }
    return objects;
}

} // namespace velm::prx
