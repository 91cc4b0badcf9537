#include "PageFlattener.h"

#include "PaperMask.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace velm::prx {
namespace {

// Columns at the page's ends are left out of the fit: its corners are
// rounded by the mask and by the book's binding.
constexpr double kEndMargin = 0.03;
constexpr int kCurveDegree = 3;

struct EdgeSamples {
    std::vector<double> x, top, bottom;
};

// The first and last sheet row of every column the sheet spans well.
EdgeSamples SampleEdges(const cv::Mat& sheet)
{
    std::vector<int> top(sheet.cols, -1), bottom(sheet.cols, -1);
    for (int y = 0; y < sheet.rows; ++y) {
        const uint8_t* row = sheet.ptr<uint8_t>(y);
        for (int x = 0; x < sheet.cols; ++x) {
            if (row[x] == 0)
                continue;
            if (top[x] < 0)
                top[x] = y;
            bottom[x] = y;
        }
    }
    int first = sheet.cols, last = -1;
    for (int x = 0; x < sheet.cols; ++x) {
        if (top[x] >= 0 && bottom[x] - top[x] >= sheet.rows / 5) {
            first = std::min(first, x);
            last = std::max(last, x);
        }
    }
    EdgeSamples samples;
    const int margin = static_cast<int>((last - first) * kEndMargin);
    for (int x = first + margin; x <= last - margin; ++x) {
        if (top[x] >= 0 && bottom[x] - top[x] >= sheet.rows / 5) {
            samples.x.push_back(x);
            samples.top.push_back(top[x]);
            samples.bottom.push_back(bottom[x]);
        }
    }
    return samples;
}

// Least-squares polynomial through the samples, in x scaled to -1..1 for
// a well-conditioned system.
class Curve {
public:
    Curve(const std::vector<double>& x, const std::vector<double>& y, int degree, double width)
        : degree_(degree), half_(width / 2.0)
    {
        cv::Mat a(static_cast<int>(x.size()), degree + 1, CV_64F);
        cv::Mat b(static_cast<int>(x.size()), 1, CV_64F);
        for (size_t i = 0; i < x.size(); ++i) {
            const double u = Scale(x[i]);
            double power = 1.0;
            for (int k = 0; k <= degree; ++k, power *= u)
                a.at<double>(static_cast<int>(i), k) = power;
            b.at<double>(static_cast<int>(i)) = y[i];
        }
        cv::solve(a, b, coefficients_, cv::DECOMP_SVD);
    }

    double At(double x) const
    {
        const double u = Scale(x);
        double value = 0.0, power = 1.0;
        for (int k = 0; k <= degree_; ++k, power *= u)
            value += coefficients_.at<double>(k) * power;
        return value;
    }

private:
    double Scale(double x) const { return (x - half_) / half_; }

    int degree_;
    double half_;
    cv::Mat coefficients_;
};

double LargestGap(const Curve& a, const Curve& b, const std::vector<double>& x)
{
    double gap = 0.0;
    for (double column : x)
        gap = std::max(gap, std::abs(a.At(column) - b.At(column)));
    return gap;
}

}  // namespace

cv::Mat PageFlattener::Flatten(const cv::Mat& bgr) const
{
    const cv::Mat sheet = SheetMask(bgr);
    if (sheet.empty())
        return bgr.clone();
    const EdgeSamples samples = SampleEdges(sheet);
    if (samples.x.size() < 16)
        return bgr.clone();
    const double width = bgr.cols;
    const Curve top(samples.x, samples.top, kCurveDegree, width);
    const Curve bottom(samples.x, samples.bottom, kCurveDegree, width);
    const Curve topLine(samples.x, samples.top, 1, width);
    const Curve bottomLine(samples.x, samples.bottom, 1, width);
    const double tolerance = kStraightTolerance * bgr.rows;
    if (LargestGap(top, topLine, samples.x) < tolerance && LargestGap(bottom, bottomLine, samples.x) < tolerance)
        return bgr.clone();

    // Every output row y of column x comes from the point that lies at the
    // same proportion between the curved edges as y between the straight
    // ones. Outside the fitted span the curves continue as at its ends.
    const double firstX = samples.x.front(), lastX = samples.x.back();
    cv::Mat mapX(bgr.size(), CV_32F), mapY(bgr.size(), CV_32F);
    for (int x = 0; x < bgr.cols; ++x) {
        const double at = std::clamp(static_cast<double>(x), firstX, lastX);
        const double curvedTop = top.At(at), curvedBottom = bottom.At(at);
        const double straightTop = topLine.At(at), straightBottom = bottomLine.At(at);
        const double straightSpan = std::max(1.0, straightBottom - straightTop);
        const double ratio = (curvedBottom - curvedTop) / straightSpan;
        for (int y = 0; y < bgr.rows; ++y) {
            mapX.at<float>(y, x) = static_cast<float>(x);
            mapY.at<float>(y, x) = static_cast<float>(curvedTop + (y - straightTop) * ratio);
        }
    }
    cv::Mat flat;
    cv::remap(bgr, flat, mapX, mapY, cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    return flat;
}

}  // namespace velm::prx
