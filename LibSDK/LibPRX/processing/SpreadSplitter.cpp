/*
 * Finds the fold of a two-page spread and cuts the image there. FindGutter turns the image grey,
 * then scores each column by its mean plus its standard deviation, so a dark column with no print
 * crossing it scores lowest. It smooths the scores across a narrow band and takes the lowest
 * column between 35 and 65 percent of the width. Split cuts at that column and clones both halves,
 * so they do not share pixels with the input.
 */
#include "SpreadSplitter.h"

#include "../Errors.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <limits>

namespace velm::prx {
namespace {

constexpr double kSearchFrom = 0.35;
constexpr double kSearchTo = 0.65;
// How much a column's unevenness (print crossing it) counts against its
// darkness.
constexpr double kUnevenWeight = 1.0;

}  // namespace

int SpreadSplitter::FindGutter(const cv::Mat& bgr) const
{
    exports::FailUnless(!bgr.empty() && bgr.cols >= 4, PRX_ERROR_PROCESSING);
    cv::Mat grey;
    cv::cvtColor(bgr, grey, cv::COLOR_BGR2GRAY);
    grey.convertTo(grey, CV_32F);
    cv::Mat mean, meanOfSquares;
    cv::reduce(grey, mean, 0, cv::REDUCE_AVG, CV_32F);
    cv::reduce(grey.mul(grey), meanOfSquares, 0, cv::REDUCE_AVG, CV_32F);
    cv::Mat variance = meanOfSquares - mean.mul(mean);
    // Rounding in float can leave a slightly negative variance for a flat column; clamping it
    // keeps sqrt from giving NaN.
    cv::max(variance, 0, variance);
    cv::Mat deviation;
    cv::sqrt(variance, deviation);
    cv::Mat score = mean + kUnevenWeight * deviation;
    // A band, not a single column: the fold's shadow is a few percent wide.
    const int band = std::max(1, bgr.cols / 100) | 1;
    // Width is a hundredth of the image, made odd so the blur is centred: 1536 columns give 15,
    // 1600 give 17.
    cv::blur(score, score, {band, 1}, {-1, -1}, cv::BORDER_REPLICATE);
    const int from = static_cast<int>(kSearchFrom * bgr.cols);
    // Keeps at least one column to search: at 4 columns, from is 1 and to is 2.
    const int to = std::max(from + 1, static_cast<int>(kSearchTo * bgr.cols));
    // Only kept if no score is below the float maximum.
    int gutter = bgr.cols / 2;
    float best = std::numeric_limits<float>::max();
    for (int column = from; column < to; ++column) {
        if (score.at<float>(0, column) < best) {
            best = score.at<float>(0, column);
            gutter = column;
        }
    }
    return gutter;
}

PageSpread SpreadSplitter::Split(const cv::Mat& bgr) const
{
    PageSpread spread;
    spread.gutter = FindGutter(bgr);
    spread.left = bgr(cv::Rect(0, 0, spread.gutter, bgr.rows)).clone();
    spread.right = bgr(cv::Rect(spread.gutter, 0, bgr.cols - spread.gutter, bgr.rows)).clone();
    return spread;
}

}  // namespace velm::prx
