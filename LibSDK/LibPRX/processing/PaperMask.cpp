#include "PaperMask.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <vector>

namespace velm::prx {
namespace {

// The sheet is searched on a reduced copy; its outline is smooth enough to
// scale back up.
constexpr int kWorkingSide = 800;
// Paper over more than this share of the image: there is no desk to set
// the sheet apart from.
constexpr double kMaxSheetShare = 0.995;

}  // namespace

cv::Mat PaperMask(const cv::Mat& grey)
{
    cv::Mat mask;
    const double threshold = cv::threshold(grey, mask, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
    const double brightMean = cv::mean(grey, mask)[0];
    const double darkMean = cv::mean(grey, ~mask)[0];
    if (brightMean - darkMean < kMinPaperContrast || threshold <= 0)
        return cv::Mat::zeros(grey.size(), CV_8U);
    cv::morphologyEx(mask, mask, cv::MORPH_OPEN, cv::getStructuringElement(cv::MORPH_RECT, {5, 5}));
    return mask;
}

cv::Mat SheetMask(const cv::Mat& bgr, double minShare)
{
    if (bgr.empty())
        return {};
    const double scale = std::min(1.0, static_cast<double>(kWorkingSide) / std::max(bgr.cols, bgr.rows));
    cv::Mat grey;
    cv::cvtColor(bgr, grey, cv::COLOR_BGR2GRAY);
    if (scale < 1.0)
        cv::resize(grey, grey, cv::Size(), scale, scale, cv::INTER_AREA);
    cv::GaussianBlur(grey, grey, cv::Size(5, 5), 0);
    const cv::Mat paper = PaperMask(grey);

    std::vector<std::vector<cv::Point>> contours;
    cv::findContours(paper, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
    const auto largest = std::max_element(contours.begin(), contours.end(), [](const auto& a, const auto& b) {
        return cv::contourArea(a) < cv::contourArea(b);
    });
    if (largest == contours.end())
        return {};
    const double share = cv::contourArea(*largest) / static_cast<double>(grey.total());
    if (share < minShare || share > kMaxSheetShare)
        return {};
    // Drawing the outer outline filled takes the print inside along.
    cv::Mat sheet = cv::Mat::zeros(grey.size(), CV_8U);
    cv::drawContours(sheet, contours, static_cast<int>(largest - contours.begin()), cv::Scalar(255), cv::FILLED);
    if (scale < 1.0) {
        cv::resize(sheet, sheet, bgr.size(), 0, 0, cv::INTER_LINEAR);
        cv::threshold(sheet, sheet, 127, 255, cv::THRESH_BINARY);
    }
    return sheet;
}

}  // namespace velm::prx
