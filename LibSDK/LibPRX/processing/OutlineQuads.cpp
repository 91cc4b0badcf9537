#include "OutlineQuads.h"

#include "DetectionImage.h"
#include "PaperMask.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace velm::prx {
namespace {

// Colour distances from the desk below this are the desk's own texture.
constexpr double kMinDeskDistance = 18.0;
// The desk's colours at the photo's edges go no further from their
// median than this share of them does (its grain).
constexpr double kGrainShare = 0.99;
// The brightest share of pixels, whose colour is the light's on paper.
constexpr double kBrightestShare = 0.03;
// Colour (largest channel difference, light's cast taken out) below which
// a pixel is colourless.
constexpr int kColourless = 20;
// Steps (Sobel's measure of the grey level's slope) weaker than this leave
// a surface smooth: paper's grain and the camera's noise on the reduced copy.
constexpr double kTextureStep = 20.0;
// The checks of a gingham or a cutting mat's squares are no wider than the
// photo's longer side over this.
constexpr int kChecksAcross = 36;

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

// The level below which the given share of an 8-bit image's pixels lie,
// counted from the top.
double Percentile(const cv::Mat& image, double topShare)
{
    std::array<int, 256> counts{};
    for (int y = 0; y < image.rows; ++y) {
        const uint8_t* row = image.ptr<uint8_t>(y);
        for (int x = 0; x < image.cols; ++x)
            ++counts[row[x]];
    }
    const double wanted = topShare * static_cast<double>(image.total());
    double above = 0;
    for (int level = 255; level > 0; --level)
        if ((above += counts[level]) >= wanted)
            return level;
    return 0;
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

int DeskSpread(const cv::Mat& distance, double share)
{
    const int ring = std::max(2, std::min(distance.cols, distance.rows) / 30);
    std::vector<uint8_t> values;
    for (int y = 0; y < distance.rows; ++y)
        for (int x = 0; x < distance.cols; ++x)
            if (y < ring || y >= distance.rows - ring || x < ring || x >= distance.cols - ring)
                values.push_back(distance.at<uint8_t>(y, x));
    const size_t at = std::min(values.size() - 1, static_cast<size_t>(share * static_cast<double>(values.size())));
    auto level = values.begin() + static_cast<std::ptrdiff_t>(at);
    std::nth_element(values.begin(), level, values.end());
    return *level;
}

namespace {

// Colours unlike the desk's: masks at Otsu's split of the distances and at
// half of it, as things unlike the desk in several ways (a card and the pen
// beside it) may put the split between them rather than between them and
// the desk.
std::vector<cv::Mat> UnlikeDesk(const cv::Mat& distance)
{
    cv::Mat mask;
    const double split = cv::threshold(distance, mask, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
    // A desk whose grain strays further than Otsu's split (pale wood's
    // streaks) joins the things on it to its streaks: a third mask from
    // beyond the farthest the desk's own colours go.
    const double grain = DeskSpread(distance, kGrainShare);
    std::vector<cv::Mat> masks;
    for (const double level : {split, split / 2, grain > split ? grain : 0.0}) {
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

// Colourless: paper, white or grey in a shadow, seen through the colour
// cast of the light (taken from the brightest pixels, which are paper's
// where there is paper). The white squares of a gingham or a checked mat
// are colourless too, but small: an opening as wide as a check leaves
// only the sheet, whose edges the desk's pattern hides from the other cues.
cv::Mat ColourlessPaper(const cv::Mat& bgr, const cv::Mat& whiteness)
{
    cv::Mat brightest;
    const double level = Percentile(whiteness, kBrightestShare);
    cv::compare(whiteness, std::max(level, 1.0), brightest, cv::CMP_GE);
    const cv::Scalar white = cv::mean(bgr, brightest);
    const double lightest = std::max({white[0], white[1], white[2], 1.0});
    std::array<cv::Mat, 3> channels;
    cv::split(bgr, channels.data());
    for (int c = 0; c < 3; ++c)
        channels[c].convertTo(channels[c], CV_8U, lightest / std::max(white[c], 1.0));
    const cv::Mat colour = cv::max(cv::max(channels[0], channels[1]), channels[2]) -
                           cv::min(cv::min(channels[0], channels[1]), channels[2]);
    cv::Mat mask;
    cv::compare(colour, kColourless, mask, cv::CMP_LT);
    const int check = std::max(3, std::max(bgr.cols, bgr.rows) / kChecksAcross) | 1;
    cv::morphologyEx(mask, mask, cv::MORPH_OPEN, cv::getStructuringElement(cv::MORPH_RECT, {check, check}));
    return mask;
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
    masks.push_back(ColourlessPaper(image.Bgr(), whiteness));
    return masks;
}

cv::Mat SmoothRegions(const cv::Mat& grey)
{
    cv::Mat dx, dy, step, mask;
    cv::Sobel(grey, dx, CV_32F, 1, 0);
    cv::Sobel(grey, dy, CV_32F, 0, 1);
    cv::magnitude(dx, dy, step);
    cv::compare(step, kTextureStep, mask, cv::CMP_LT);
    // A pixel more cuts the faint joins where an edge fades for a moment.
    cv::erode(mask, mask, cv::getStructuringElement(cv::MORPH_RECT, {3, 3}));
    return mask;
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
