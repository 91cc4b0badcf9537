// Which corner comes first: the top-left of the document as the frame
// shows it, then clockwise, for portrait and landscape pages and cards
// turned either way. Checked where it matters, on the flattened page: what
// is printed at the page's top-left must come out at the top-left.
#include "DocumentDetector.h"
#include "PerspectiveCorrector.h"
#include "TwoCards.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <cmath>

namespace velm::prx {
namespace {

using Corners = std::array<cv::Point2f, 4>;

// A page of size (pixels) turned by degrees (clockwise on screen) about
// centre, its far edge narrowed by squeeze as a camera looking slightly
// askew sees it; corners in the page's own order.
Corners PagePose(cv::Point2f centre, cv::Size2f size, double degrees, float squeeze)
{
    const double a = degrees * CV_PI / 180;
    const cv::Point2f u(static_cast<float>(std::cos(a)), static_cast<float>(std::sin(a)));
    const cv::Point2f v(-u.y, u.x);
    const cv::Point2f w = u * (size.width / 2), h = v * (size.height / 2);
    return {centre - w * (1 - squeeze) - h, centre + w * (1 - squeeze) - h, centre + w + h, centre - w + h};
}

// White paper with print, and a black mark in its own top-left corner.
cv::Mat MarkedPage(cv::Size size)
{
    cv::Mat page(size, CV_8UC3, cv::Scalar(235, 240, 240));
    for (int y = size.height / 4; y < size.height * 9 / 10; y += size.height / 14)
        cv::line(page, {size.width / 8, y}, {size.width * 7 / 8, y}, cv::Scalar::all(150), 2);
    const int side = std::min(size.width, size.height) / 6;
    cv::rectangle(page, cv::Rect(side / 2, side / 2, side, side), cv::Scalar::all(10), cv::FILLED);
    return page;
}

cv::Mat PhotoOf(const cv::Mat& page, const Corners& corners)
{
    cv::Mat desk(1200, 1600, CV_8UC3, cv::Scalar(50, 65, 85));
    const Corners own = {cv::Point2f(0, 0), cv::Point2f(static_cast<float>(page.cols), 0),
                         cv::Point2f(static_cast<float>(page.cols), static_cast<float>(page.rows)),
                         cv::Point2f(0, static_cast<float>(page.rows))};
    const cv::Mat toDesk = cv::getPerspectiveTransform(own.data(), corners.data());
    cv::Mat mask;
    cv::warpPerspective(page, desk, toDesk, desk.size(), cv::INTER_LINEAR, cv::BORDER_TRANSPARENT);
    return desk;
}

// Where the dark mark lies on a flattened page, as fractions of its size.
cv::Point2d MarkAt(const cv::Mat& flat)
{
    cv::Mat grey, dark;
    cv::cvtColor(flat, grey, cv::COLOR_BGR2GRAY);
    cv::threshold(grey, dark, 60, 255, cv::THRESH_BINARY_INV);
    const cv::Moments m = cv::moments(dark, true);
    if (m.m00 <= 0)
        return {-1, -1};
    return {m.m10 / m.m00 / flat.cols, m.m01 / m.m00 / flat.rows};
}

struct PageCase {
    const char* name;
    cv::Size size;   // the page's own pixels: wider than tall is a landscape page
    double degrees;  // its turn on the desk, clockwise
};

TEST(CornerOrder, FlattenedPagesKeepTheirTopLeftAtTheTopLeft)
{
    const PageCase cases[] = {
        {"portrait, upright", {420, 594}, 0},        {"portrait, turned right", {420, 594}, 14},
        {"portrait, turned left", {420, 594}, -14},  {"portrait, turned far left", {420, 594}, -33},
        {"landscape, upright", {700, 495}, 0},       {"landscape, turned right", {700, 495}, 18},
        {"landscape, turned left", {700, 495}, -18}, {"landscape, turned far right", {700, 495}, 34},
    };
    for (const PageCase& c : cases) {
        SCOPED_TRACE(c.name);
        const cv::Mat page = MarkedPage(c.size);
        const cv::Mat photo = PhotoOf(page, PagePose({800, 600}, cv::Size2f(c.size) * 1.4f, c.degrees, 0.04f));
        const auto quad = DocumentDetector().FindDocument(photo);
        ASSERT_TRUE(quad.has_value());
        const cv::Mat flat = PerspectiveCorrector().Warp(photo, *quad);
        EXPECT_EQ(flat.cols > flat.rows, c.size.width > c.size.height) << flat.size();
        const cv::Point2d mark = MarkAt(flat);
        EXPECT_LT(mark.x, 0.3) << "the mark is not at the left";
        EXPECT_LT(mark.y, 0.3) << "the mark is not at the top";
        EXPECT_GE(mark.x, 0.0);
    }
}

TEST(CornerOrder, FlattenedCardsKeepTheirTopLeftAtTheTopLeft)
{
    const cv::Mat desk = testing_support::TwoCardsOnDesk();
    const auto objects = DocumentDetector().FindObjects(desk);
    ASSERT_EQ(objects.size(), 2u);
    for (const DocumentQuad& quad : objects) {
        const cv::Mat flat = PerspectiveCorrector().Warp(desk, quad);
        EXPECT_GT(flat.cols, flat.rows) << "a landscape card came out standing";
        const cv::Point2d mark = MarkAt(flat);
        EXPECT_LT(mark.x, 0.3);
        EXPECT_LT(mark.y, 0.35);
        EXPECT_GE(mark.x, 0.0);
    }
}

TEST(CornerOrder, TopLeftIsWhereTheTopEdgeBegins)
{
    struct Case {
        const char* name;
        Corners expected;
    };
    const Case cases[] = {
        {"portrait", {{{100, 50}, {300, 40}, {310, 330}, {95, 340}}}},
        {"landscape", {{{50, 100}, {450, 110}, {445, 300}, {55, 290}}}},
        {"landscape turned left", {{{50, 200}, {400, 60}, {470, 250}, {120, 390}}}},
        {"portrait turned left", {{{100, 150}, {260, 60}, {420, 340}, {260, 430}}}},
        {"portrait turned right", {{{100, 60}, {280, 150}, {150, 420}, {-30, 330}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int shift = 0; shift < 4; ++shift) {
            Corners shuffled;
            for (int i = 0; i < 4; ++i)
                shuffled[i] = c.expected[(i * 3 + shift) % 4];  // counter-clockwise, any start
            EXPECT_EQ(DocumentDetector::OrderCorners(shuffled), c.expected);
        }
    }
}

}  // namespace
}  // namespace velm::prx
