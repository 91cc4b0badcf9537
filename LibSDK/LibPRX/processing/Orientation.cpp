#include "Orientation.h"

#include "../Errors.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <vector>

namespace velm::prx {
namespace {

constexpr int kWorkingWidth = 1600;
// Rows holding less ink than this part of the width are gaps between lines.
constexpr double kLineInk = 0.01;
// Text lines are this many working pixels high; taller bands are pictures
// or codes, lower ones rules and noise.
constexpr int kMinLineHeight = 6;
constexpr int kMaxLineHeight = 90;
// A score must lean this far below 0 before a page is called turned.
constexpr double kTurnedScore = -0.08;

std::vector<int> RowInk(const cv::Mat& bgr)
{
    cv::Mat grey;
    cv::cvtColor(bgr, grey, cv::COLOR_BGR2GRAY);
    // Small pages are enlarged too, so that line heights and the threshold
    // window relate to the page alike at every capture size.
    const double scale = static_cast<double>(kWorkingWidth) / grey.cols;
    cv::resize(grey, grey, cv::Size(), scale, scale, scale < 1 ? cv::INTER_AREA : cv::INTER_LINEAR);
    cv::Mat ink;
    cv::adaptiveThreshold(grey, ink, 1, cv::ADAPTIVE_THRESH_MEAN_C, cv::THRESH_BINARY_INV, 31, 20);
    cv::Mat rows;
    cv::reduce(ink, rows, 1, cv::REDUCE_SUM, CV_32S);
    return std::vector<int>(rows.begin<int>(), rows.end<int>());
}

struct Lean {
    double above = 0;
    double below = 0;
};

// Ink above the densest band of the line (x-height) against ink below it.
void AddLine(const std::vector<int>& rows, size_t top, size_t bottom, Lean& lean)
{
    const int peak = *std::max_element(rows.begin() + top, rows.begin() + bottom);
    size_t coreTop = top, coreBottom = bottom - 1;
    while (rows[coreTop] * 2 < peak)
        ++coreTop;
    while (rows[coreBottom] * 2 < peak)
        --coreBottom;
    for (size_t row = top; row < coreTop; ++row)
        lean.above += rows[row];
    for (size_t row = coreBottom + 1; row < bottom; ++row)
        lean.below += rows[row];
}

}  // namespace

cv::Mat TurnClockwise(const cv::Mat& image, int32_t degrees)
{
    cv::Mat turned;
    switch (degrees) {
    case 0:
        return image.clone();
    case 90:
        cv::rotate(image, turned, cv::ROTATE_90_CLOCKWISE);
        return turned;
    case 180:
        cv::rotate(image, turned, cv::ROTATE_180);
        return turned;
    case 270:
        cv::rotate(image, turned, cv::ROTATE_90_COUNTERCLOCKWISE);
        return turned;
    default:
        exports::Fail(PRX_ERROR_INVALID_ARGUMENT);
    }
}

double TurnDetector::UprightScore(const cv::Mat& bgr) const
{
    if (bgr.empty() || bgr.type() != CV_8UC3)
        return 0;
    const std::vector<int> rows = RowInk(bgr);
    const int gap = std::max(1, static_cast<int>(kLineInk * kWorkingWidth));
    Lean lean;
    for (size_t row = 0; row < rows.size();) {
        if (rows[row] < gap) {
            ++row;
            continue;
        }
        const size_t top = row;
        while (row < rows.size() && rows[row] >= gap)
            ++row;
        const auto height = static_cast<int>(row - top);
        if (height >= kMinLineHeight && height <= kMaxLineHeight)
            AddLine(rows, top, row, lean);
    }
    const double total = lean.above + lean.below;
    return total > 0 ? (lean.above - lean.below) / total : 0;
}

bool TurnDetector::IsTurned(const cv::Mat& bgr) const
{
    return UprightScore(bgr) < kTurnedScore;
}

}  // namespace velm::prx
