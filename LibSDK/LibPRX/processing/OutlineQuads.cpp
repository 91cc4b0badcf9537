#include "OutlineQuads.h"

#include "DetectionImage.h"
#include "PaperMask.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>

namespace velm::prx {
namespace {

// Colour distances from the desk below this are the desk's own texture.
constexpr double kMinDeskDistance = 18.0;

// The median colour of a ring along the photo's edges, counted in
// histograms of its channels.
cv::Vec3b DeskColour(const cv::Mat& bgr)
{
    const int ring = std::max(2, std::min(bgr.cols, bgr.rows) / 30);
    std::array<std::array<int, 256>, 3> counts{};
    int total = 0;
    const auto take = [&](const cv::Vec3b* row, int from, int to) {
        for (int x = from; x < to; ++x)
            for (int c = 0; c < 3; ++c)
                ++counts[c][row[x][c]];
        total += std::max(0, to - from);
    };
    for (int y = 0; y < bgr.rows; ++y) {
        const auto* row = bgr.ptr<cv::Vec3b>(y);
        if (y < ring || y >= bgr.rows - ring) {
            take(row, 0, bgr.cols);
        } else {
            take(row, 0, std::min(ring, bgr.cols));
            take(row, std::max(ring, bgr.cols - ring), bgr.cols);
        }
    }
    cv::Vec3b desk;
    for (int c = 0; c < 3; ++c) {
        int below = 0, level = 0;
        while (level < 255 && below + counts[c][level] <= total / 2)
            below += counts[c][level++];
        desk[c] = static_cast<uchar>(level);
    }
    return desk;
}

}  // namespace

cv::Mat DeskDistance(const cv::Mat& bgr)
{
    const cv::Vec3b desk = DeskColour(bgr);
    cv::Mat differences, distance;
    cv::absdiff(bgr, cv::Scalar(desk[0], desk[1], desk[2]), differences);
    cv::transform(differences, distance, cv::Matx13f(1, 1, 1));  // saturates at 255
    return distance;
}

namespace {

// Colours unlike the desk's: two masks, at Otsu's split of the distances
// and at half of it, as things unlike the desk in several ways (a card and
// the pen beside it) may put the split between them rather than between
// them and the desk.
std::vector<cv::Mat> UnlikeDesk(const cv::Mat& distance)
{
    cv::Mat mask;
    const double split = cv::threshold(distance, mask, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
    std::vector<cv::Mat> masks;
    for (const double level : {split, split / 2}) {
        if (level < kMinDeskDistance)
            continue;
        cv::threshold(distance, mask, level, 255, cv::THRESH_BINARY);
        cv::morphologyEx(mask, mask, cv::MORPH_OPEN, cv::getStructuringElement(cv::MORPH_RECT, {3, 3}));
        masks.push_back(mask.clone());
    }
    return masks;
}

// Bright and colourless: paper, told apart from a yellow or pale wooden
// desk as bright as it.
cv::Mat WhitePaper(const cv::Mat& whiteness)
{
    return PaperMask(whiteness);
}

cv::Mat ClosedEdges(const cv::Mat& grey, double low, double high)
{
    cv::Mat edges;
    cv::Canny(grey, edges, low, high);
    cv::morphologyEx(edges, edges, cv::MORPH_CLOSE, cv::getStructuringElement(cv::MORPH_RECT, {5, 5}));
    return edges;
}

}  // namespace

cv::Mat Whiteness(const cv::Mat& bgr)
{
    std::array<cv::Mat, 3> channels;
    cv::split(bgr, channels.data());
    return cv::min(cv::min(channels[0], channels[1]), channels[2]);
}

std::vector<cv::Mat> ForegroundMasks(const DetectionImage& image, const cv::Mat& deskDistance, const cv::Mat& whiteness)
{
    std::vector<cv::Mat> masks = {PaperMask(image.Grey()), WhitePaper(whiteness), ClosedEdges(image.Grey(), 30, 90)};
    for (cv::Mat& mask : UnlikeDesk(deskDistance))
        masks.push_back(std::move(mask));
    return masks;
}

cv::Mat ObjectMask(const DetectionImage& image)
{
    cv::Mat mask = PaperMask(image.Grey()) | ClosedEdges(image.Grey(), 30, 90);
    const std::vector<cv::Mat> unlike = UnlikeDesk(DeskDistance(image.Bgr()));
    return unlike.empty() ? mask : mask | unlike.front();
}

std::vector<Outline> Outlines(const cv::Mat& mask, double minArea)
{
    std::vector<Outline> outlines;
    cv::findContours(mask, outlines, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
    std::vector<std::pair<double, size_t>> areas;
    for (size_t i = 0; i < outlines.size(); ++i)
        if (const double area = cv::contourArea(outlines[i]); area >= minArea)
            areas.emplace_back(area, i);
    std::sort(areas.rbegin(), areas.rend());
    std::vector<Outline> kept;
    for (const auto& [area, i] : areas)
        kept.push_back(std::move(outlines[i]));
    return kept;
}

std::optional<Quad> FourCorners(const Outline& outline)
{
    Outline hull, polygon;
    cv::convexHull(outline, hull);
    const double perimeter = cv::arcLength(hull, true);
    for (const double tolerance : {0.01, 0.02, 0.03, 0.05}) {
        cv::approxPolyDP(hull, polygon, tolerance * perimeter, true);
        if (polygon.size() == 4 && cv::isContourConvex(polygon)) {
            Quad quad;
            for (size_t i = 0; i < 4; ++i)
                quad[i] = polygon[i];
            return Clockwise(quad);
        }
        if (polygon.size() < 4)
            break;
    }
    return std::nullopt;
}

Quad RectangleAround(const Outline& outline)
{
    Quad corners;
    cv::minAreaRect(outline).points(corners.data());
    return Clockwise(corners);
}

}  // namespace velm::prx
