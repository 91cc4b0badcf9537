#include "OutlineQuads.h"

#include "DetectionImage.h"
#include "PaperMask.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>

namespace velm::prx {
namespace {

// Colour distances from the desk below this are the desk's own texture.
constexpr double kMinDeskDistance = 18.0;

// The median colour of a ring along the photo's edges.
cv::Vec3f DeskColour(const cv::Mat &colours)
{
    const int ring = std::max(2, std::min(colours.cols, colours.rows) / 30);
    std::vector<float> channels[3];
    const auto take = [&](const cv::Vec3f &colour) {
        for (int c = 0; c < 3; ++c)
            channels[c].push_back(colour[c]);
    };
    for (int y = 0; y < colours.rows; ++y) {
        const auto *row = colours.ptr<cv::Vec3f>(y);
        const bool whole = y < ring || y >= colours.rows - ring;
        for (int x = 0; x < colours.cols; ++x)
            if (whole || x < ring || x >= colours.cols - ring)
                take(row[x]);
    }
    cv::Vec3f desk;
    for (int c = 0; c < 3; ++c) {
        auto middle = channels[c].begin() + channels[c].size() / 2;
        std::nth_element(channels[c].begin(), middle, channels[c].end());
        desk[c] = *middle;
    }
    return desk;
}

} // namespace

cv::Mat DeskDistance(const cv::Mat &colours)
{
    const cv::Vec3f desk = DeskColour(colours);
    cv::Mat distance(colours.size(), CV_8U);
    for (int y = 0; y < colours.rows; ++y) {
        const auto *row = colours.ptr<cv::Vec3f>(y);
        auto *out = distance.ptr<uint8_t>(y);
        for (int x = 0; x < colours.cols; ++x) {
            const cv::Vec3f d = row[x] - desk;
            out[x] = cv::saturate_cast<uint8_t>(std::abs(d[0]) + std::abs(d[1]) + std::abs(d[2]));
        }
    }
    return distance;
}

namespace {

// Colours unlike the desk's: two masks, at Otsu's split of the distances
// and at half of it, as things unlike the desk in several ways (a card and
// the pen beside it) may put the split between them rather than between
// them and the desk.
std::vector<cv::Mat> UnlikeDesk(const cv::Mat &distance)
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
cv::Mat WhitePaper(const cv::Mat &whiteness)
{
    return PaperMask(whiteness);
}

cv::Mat ClosedEdges(const cv::Mat &grey, double low, double high)
{
    cv::Mat edges;
    cv::Canny(grey, edges, low, high);
    cv::morphologyEx(edges, edges, cv::MORPH_CLOSE, cv::getStructuringElement(cv::MORPH_RECT, {5, 5}));
    return edges;
}

} // namespace

cv::Mat Whiteness(const cv::Mat &colours)
{
    std::vector<cv::Mat> channels;
    cv::split(colours, channels);
    cv::Mat least = cv::min(cv::min(channels[0], channels[1]), channels[2]), bytes;
    least.convertTo(bytes, CV_8U);
    return bytes;
}

std::vector<cv::Mat> ForegroundMasks(const DetectionImage &image, const cv::Mat &deskDistance, const cv::Mat &whiteness)
{
    std::vector<cv::Mat> masks = {PaperMask(image.Grey()), WhitePaper(whiteness), ClosedEdges(image.Grey(), 30, 90)};
    for (cv::Mat &mask : UnlikeDesk(deskDistance))
        masks.push_back(std::move(mask));
    return masks;
}

cv::Mat ObjectMask(const DetectionImage &image)
{
    cv::Mat mask = PaperMask(image.Grey()) | ClosedEdges(image.Grey(), 30, 90);
    const std::vector<cv::Mat> unlike = UnlikeDesk(DeskDistance(image.Colours()));
    return unlike.empty() ? mask : mask | unlike.front();
}

std::vector<Outline> Outlines(const cv::Mat &mask, double minArea)
{
    std::vector<Outline> outlines;
    cv::findContours(mask, outlines, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
    std::vector<std::pair<double, size_t>> areas;
    for (size_t i = 0; i < outlines.size(); ++i)
        if (const double area = cv::contourArea(outlines[i]); area >= minArea)
            areas.emplace_back(area, i);
    std::sort(areas.rbegin(), areas.rend());
    std::vector<Outline> kept;
    for (const auto &[area, i] : areas)
        kept.push_back(std::move(outlines[i]));
    return kept;
}

std::optional<Quad> FourCorners(const Outline &outline)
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

Quad RectangleAround(const Outline &outline)
{
    Quad corners;
    cv::minAreaRect(outline).points(corners.data());
    return Clockwise(corners);
}

} // namespace velm::prx
