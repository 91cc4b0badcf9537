/*
 * Implements the three clean-up steps and the paper colour that edge repair uses. Edge repair and
 * page fill both start from SheetMask, and an empty mask leaves the page unchanged. Edge repair
 * labels the connected regions outside the sheet, marks those that touch a border and stay
 * shallow, and paints them with the sheet's median colour. Page fill paints every pixel outside
 * the sheet white.
 */
#include "PageCleanup.h"

#include "PaperMask.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

namespace velm::prx {
namespace {

// Whether a region touches a border of the page and reaches no further
// into it than share of the page's width (left, right) or height (top,
// bottom).
bool IsShallowEdgeRegion(const cv::Rect& box, const cv::Size& size, double share)
{
    // Rounding up lets a region reach the full share, e.g. 0.06 of a 100-wide page allows 6
    // columns; a corner region counts if it is shallow against either border it touches.
    const int limitX = static_cast<int>(std::ceil(share * size.width));
    const int limitY = static_cast<int>(std::ceil(share * size.height));
    bool shallow = false;
    if (box.x == 0)
        shallow |= box.width <= limitX;
    if (box.y == 0)
        shallow |= box.height <= limitY;
    if (box.x + box.width == size.width)
        shallow |= box.width <= limitX;
    if (box.y + box.height == size.height)
        shallow |= box.height <= limitY;
    return shallow;
}

uint8_t ChannelMedian(const cv::Mat& channel, const cv::Mat& mask)
{
    int histogramSize = 256;
    float range[] = {0, 256};
    const float* ranges[] = {range};
    cv::Mat histogram;
    cv::calcHist(&channel, 1, nullptr, mask, histogram, 1, &histogramSize, ranges);
    // The first level whose running count reaches half the masked pixels is the median; a mask
    // with no pixels gives half 0 and so level 0.
    const double half = cv::sum(histogram)[0] / 2.0;
    double seen = 0;
    for (int level = 0; level < 256; ++level) {
        seen += histogram.at<float>(level);
        if (seen >= half)
            return static_cast<uint8_t>(level);
    }
    return 255;
}

}  // namespace

cv::Mat PageCleanup::TrimBorder(const cv::Mat& page)
{
    // E.g. a 1000×800 page loses 20 columns and 16 rows on each side, leaving 960×768; a page too
    // small for that is kept whole.
    const int dx = static_cast<int>(std::lround(kBorderTrimShare * page.cols));
    const int dy = static_cast<int>(std::lround(kBorderTrimShare * page.rows));
    if (page.cols - 2 * dx < 1 || page.rows - 2 * dy < 1)
        return page.clone();
    return page(cv::Rect(dx, dy, page.cols - 2 * dx, page.rows - 2 * dy)).clone();
}

cv::Scalar PageCleanup::PaperColour(const cv::Mat& page, const cv::Mat& sheet)
{
    std::vector<cv::Mat> channels;
    cv::split(page, channels);
    cv::Scalar colour;
    // Stops at four channels, all that a Scalar holds.
    for (size_t i = 0; i < channels.size() && i < 4; ++i)
        colour[static_cast<int>(i)] = ChannelMedian(channels[i], sheet);
    return colour;
}

void PageCleanup::RepairEdges(cv::Mat& page)
{
    const cv::Mat sheet = SheetMask(page, 0.5);
    if (sheet.empty())
        return;
    cv::Mat labels, stats, centroids;
    // In the inverted mask the sheet is zero and gets label 0, so only labels from 1 upwards are
    // regions outside the sheet.
    const int count = cv::connectedComponentsWithStats(~sheet, labels, stats, centroids, 8, CV_32S);
    // Which labels are flaws, then one pass over the labels to mark them.
    cv::Mat isFlaw = cv::Mat::zeros(1, count, CV_8U);
    for (int label = 1; label < count; ++label) {
        const cv::Rect box(stats.at<int>(label, cv::CC_STAT_LEFT), stats.at<int>(label, cv::CC_STAT_TOP),
                           stats.at<int>(label, cv::CC_STAT_WIDTH), stats.at<int>(label, cv::CC_STAT_HEIGHT));
        if (IsShallowEdgeRegion(box, page.size(), kEdgeRepairDepth))
            isFlaw.at<uint8_t>(label) = 255;
    }
    if (cv::countNonZero(isFlaw) == 0)
        return;
    const uint8_t* flawOf = isFlaw.ptr<uint8_t>();
    // Every pixel is written from the per-label table, so the mask needs no clearing first.
    cv::Mat flaws(page.size(), CV_8U);
    for (int y = 0; y < page.rows; ++y) {
        const int* row = labels.ptr<int>(y);
        uint8_t* out = flaws.ptr<uint8_t>(y);
        for (int x = 0; x < page.cols; ++x)
            out[x] = flawOf[row[x]];
    }
    page.setTo(PaperColour(page, sheet), flaws);
}

void PageCleanup::FillAroundSheet(cv::Mat& page)
{
    const cv::Mat sheet = SheetMask(page);
    if (!sheet.empty())
        page.setTo(cv::Scalar::all(255), ~sheet);
}

}  // namespace velm::prx
