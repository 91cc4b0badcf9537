/*
 * Measures how far the text lines of a page image slant and turns the page back by that angle.
 * InkPixels reduces the image, thresholds it into dark pixels and centres their coordinates.
 * ProfileSharpness scores one angle by summing squared per-row counts of those pixels. BestAngle
 * scans a range of angles for the highest score. FindSkew scans the full range coarsely, then
 * finely around the coarse winner, and Straighten rotates by the negated result.
 */
#include "Deskew.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

namespace velm::prx {
namespace {

constexpr int kWorkingSide = 1200;
// Over ±15 degrees this is 61 coarse angles; the fine scan then covers ±0.5 at 0.05, which is 21
// more.
constexpr double kCoarseStep = 0.5;
constexpr double kFineStep = 0.05;
// Fewer dark pixels than this say nothing about text lines.
constexpr size_t kMinInkPixels = 500;
// Enough ink pixels to measure the profile; more only cost time.
constexpr size_t kMaxInkPixels = 60000;

std::vector<cv::Point2f> InkPixels(const cv::Mat& bgr)
{
    cv::Mat grey;
    if (bgr.channels() == 1)
        grey = bgr;
    else
        cv::cvtColor(bgr, grey, cv::COLOR_BGR2GRAY);
    const int side = std::max(grey.cols, grey.rows);
    if (side > kWorkingSide) {
        // A 2400×1800 page gives scale 0.5 and becomes 1200×900, so centred coordinates stay
        // within ±600.
        const double scale = static_cast<double>(kWorkingSide) / side;
        cv::resize(grey, grey, cv::Size(), scale, scale, cv::INTER_AREA);
    }
    cv::Mat ink;
    // A pixel counts as ink when it is darker than the mean of its 25×25 block by more than 15;
    // the inversion makes ink 255.
    cv::adaptiveThreshold(grey, ink, 255, cv::ADAPTIVE_THRESH_MEAN_C, cv::THRESH_BINARY_INV, 25, 15);
    std::vector<cv::Point> points;
    cv::findNonZero(ink, points);
    // With 150000 ink pixels the stride is 2, so 75000 are kept; the integer division can leave
    // more than kMaxInkPixels.
    const size_t stride = std::max<size_t>(1, points.size() / kMaxInkPixels);
    std::vector<cv::Point2f> sample;
    const cv::Point2f centre(grey.cols / 2.0f, grey.rows / 2.0f);
    for (size_t i = 0; i < points.size(); i += stride)
        sample.push_back(cv::Point2f(points[i]) - centre);
    return sample;
}

// How uneven the rows are when the page is read along lines slanted by
// degrees: the sum of squared row counts.
double ProfileSharpness(const std::vector<cv::Point2f>& ink, double degrees)
{
    const double radians = degrees * CV_PI / 180.0;
    const double s = std::sin(radians), c = std::cos(radians);
    // A projected row is at most about 849 from zero (600·√2), so the kWorkingSide offset keeps
    // every index inside the array.
    std::vector<int> rows(2 * kWorkingSide + 2, 0);
    for (const auto& p : ink) {
        // The row the pixel falls in once the page is turned back by degrees.
        const int row = static_cast<int>(std::lround(p.x * s + p.y * c)) + kWorkingSide;
        if (row >= 0 && row < static_cast<int>(rows.size()))
            ++rows[static_cast<size_t>(row)];
    }
    double sharpness = 0;
    for (int count : rows)
        sharpness += static_cast<double>(count) * count;
    return sharpness;
}

double BestAngle(const std::vector<cv::Point2f>& ink, double from, double to, double step)
{
    double best = 0, bestSharpness = -1;
    // The 1e-9 slack keeps the last angle despite rounding in the repeated additions.
    for (double angle = from; angle <= to + 1e-9; angle += step) {
        const double sharpness = ProfileSharpness(ink, angle);
        // With the strict comparison, the lowest of several equally sharp angles wins.
        if (sharpness > bestSharpness) {
            bestSharpness = sharpness;
            best = angle;
        }
    }
    return best;
}

}  // namespace

double Deskew::FindSkew(const cv::Mat& bgr) const
{
    if (bgr.empty())
        return 0;
    const auto ink = InkPixels(bgr);
    if (ink.size() < kMinInkPixels)
        return 0;
    const double coarse = BestAngle(ink, -kMaxSkewDegrees, kMaxSkewDegrees, kCoarseStep);
    return BestAngle(ink, coarse - kCoarseStep, coarse + kCoarseStep, kFineStep);
}

cv::Mat Deskew::Straighten(const cv::Mat& bgr) const
{
    const double skew = FindSkew(bgr);
    // When the skew is exactly 0, the page is copied without resampling.
    return skew == 0 ? bgr.clone() : Rotate(bgr, -skew);
}

cv::Mat Deskew::Rotate(const cv::Mat& bgr, double degrees)
{
    const cv::Point2f centre((bgr.cols - 1) / 2.0f, (bgr.rows - 1) / 2.0f);
    cv::Mat turned;
    // The output keeps the input size, so rotated corners are cropped and uncovered areas repeat
    // the border pixels.
    cv::warpAffine(bgr, turned, cv::getRotationMatrix2D(centre, degrees, 1.0), bgr.size(), cv::INTER_CUBIC,
                   cv::BORDER_REPLICATE);
    return turned;
}

}  // namespace velm::prx
