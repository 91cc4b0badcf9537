// A page on a checked cloth under a hard shadow: the white squares of the
// gingham are as white as the paper and join it in every bright region,
// the shadow leaves next to no edge along the page's far side, and the
// pictures printed on the page have the cleanest outlines in the photo.
// The page must still be found at its own edges, not at a picture on it.
#include "DocumentDetector.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <array>
#include <cmath>
#include <vector>

namespace velm::prx {
namespace {

using Corners = std::array<cv::Point2f, 4>;

// Yellow gingham: white squares where no band runs, pale yellow under one
// band, deep yellow where two cross.
cv::Mat Gingham(cv::Size size, int check)
{
    static const cv::Vec3b kColours[] = {{240, 244, 246}, {120, 200, 215}, {40, 170, 190}};
    cv::Mat desk(size, CV_8UC3);
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x)
            desk.at<cv::Vec3b>(y, x) = kColours[(x / check) % 2 + (y / check) % 2];
    return desk;
}

// A rectangle of size turned by degrees (clockwise on screen) about
// centre, from its own top-left, clockwise.
Corners Turned(cv::Point2f centre, cv::Size2f size, double degrees)
{
    const double a = degrees * CV_PI / 180;
    const cv::Point2f u(static_cast<float>(std::cos(a)), static_cast<float>(std::sin(a)));
    const cv::Point2f v(-u.y, u.x);
    const cv::Point2f w = u * (size.width / 2), h = v * (size.height / 2);
    return {centre - w - h, centre + w - h, centre + w + h, centre - w + h};
}

// A page with three pictures and lines of text on it.
void LayPage(cv::Mat& frame, const Corners& page)
{
    cv::fillConvexPoly(frame, std::vector<cv::Point>(page.begin(), page.end()), cv::Scalar(236, 238, 238), cv::LINE_AA);
    const auto at = [&](float across, float down) {
        return cv::Point(page[0] + (page[1] - page[0]) * across + (page[3] - page[0]) * down);
    };
    for (int i = 0; i < 3; ++i) {
        const float left = 0.15f + 0.27f * i, right = left + 0.17f;
        cv::fillConvexPoly(frame,
                           std::vector<cv::Point>{at(left, 0.2f), at(right, 0.2f), at(right, 0.55f), at(left, 0.55f)},
                           cv::Scalar(60 + 70 * i, 180 - 50 * i, 90 + 60 * i), cv::LINE_AA);
    }
    for (int line = 0; line < 8; ++line)
        cv::line(frame, at(0.1f, 0.62f + 0.035f * line), at(0.85f, 0.62f + 0.035f * line), cv::Scalar::all(40), 3,
                 cv::LINE_AA);
}

// A hard shadow, half the light, over the page's right part and the desk.
void CastShadow(cv::Mat& frame)
{
    const std::vector<cv::Point> shadow{{1000, 0}, {1600, 0}, {1600, 1200}, {700, 1200}, {1050, 700}};
    cv::Mat mask = cv::Mat::zeros(frame.size(), CV_8U), dark;
    cv::fillPoly(mask, std::vector<std::vector<cv::Point>>{shadow}, 255, cv::LINE_AA);
    frame.convertTo(dark, -1, 0.5);
    dark.copyTo(frame, mask);
}

double Jaccard(const Corners& found, const Corners& truth)
{
    std::vector<cv::Point2f> hull, overlap;
    cv::convexHull(std::vector<cv::Point2f>(found.begin(), found.end()), hull);
    const std::vector<cv::Point2f> other(truth.begin(), truth.end());
    const double common = cv::intersectConvexConvex(hull, other, overlap, true);
    return common / (cv::contourArea(hull) + cv::contourArea(other) - common);
}

TEST(CheckedDesk, PageUnderAHardShadowIsFoundAtItsOwnEdges)
{
    cv::Mat frame = Gingham({1600, 1200}, 34);
    const Corners page = Turned({760, 600}, {820, 620}, 8);
    LayPage(frame, page);
    CastShadow(frame);
    cv::GaussianBlur(frame, frame, {3, 3}, 0);

    const auto quad = DocumentDetector().FindDocument(frame);
    ASSERT_TRUE(quad.has_value());
    Corners found;
    for (size_t i = 0; i < 4; ++i)
        found[i] = {quad->corners[i].x * frame.cols, quad->corners[i].y * frame.rows};
    EXPECT_GE(Jaccard(found, page), 0.98);
}

}  // namespace
}  // namespace velm::prx
