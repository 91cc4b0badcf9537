// A page on a checked cloth under a hard shadow: the white squares of the
// gingham are as white as the paper and join it in every bright region,
// the shadow leaves next to no edge along the page's far side, and the
// pictures printed on the page have the cleanest outlines in the photo.
// The page must still be found at its own edges, not at a picture on it.
// A page on a fine checked cloth whose rows of checks run along its edges
// has a line between two rows beside its sides as strong as its edges,
// yet is the document rather than a book beside it. And a card on a
// coarse checked cloth, which the checks join to the desk in every region
// the colours make, must be among the objects found.
#include "DocumentDetector.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace velm::prx {
namespace {

using Corners = std::array<cv::Point2f, 4>;

using Palette = std::array<cv::Vec3b, 3>;

// Yellow gingham: white squares where no band runs, pale yellow under one
// band, deep yellow where two cross.
const Palette kYellowGingham = {{{240, 244, 246}, {120, 200, 215}, {40, 170, 190}}};
// Dark red-brown gingham: pale pink, greyish brown and near black.
const Palette kDarkGingham = {{{225, 215, 235}, {110, 105, 125}, {30, 25, 35}}};

// Its checks turned by degrees (clockwise on screen).
cv::Mat Gingham(cv::Size size, int check, const Palette& colours = kYellowGingham, double degrees = 0)
{
    const double c = std::cos(degrees * CV_PI / 180), s = std::sin(degrees * CV_PI / 180);
    const auto band = [&](double at) { return static_cast<int>(std::floor(at / check)) & 1; };
    cv::Mat desk(size, CV_8UC3);
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x)
            desk.at<cv::Vec3b>(y, x) = colours[band(c * x + s * y) + band(c * y - s * x)];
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

// A dark blue card whose corners are rounded by a tenth of its height.
void LayCard(cv::Mat& frame, const Corners& card)
{
    const cv::Point2f across = (card[1] - card[0]) / static_cast<float>(cv::norm(card[1] - card[0]));
    const cv::Point2f down = (card[3] - card[0]) / static_cast<float>(cv::norm(card[3] - card[0]));
    const float radius = 0.1f * static_cast<float>(cv::norm(card[3] - card[0]));
    const std::array<cv::Point2f, 4> inwards = {across + down, down - across, -across - down, across - down};
    std::vector<cv::Point> outline;
    for (size_t i = 0; i < 4; ++i) {
        const cv::Point2f centre = card[i] + inwards[i] * radius;
        const cv::Point2f from = i == 0 ? -across : i == 1 ? -down : i == 2 ? across : down;
        const cv::Point2f to = i == 0 ? -down : i == 1 ? across : i == 2 ? down : -across;
        for (int k = 0; k <= 8; ++k) {
            const double a = CV_PI / 2 * k / 8;
            outline.emplace_back(
                centre + (from * static_cast<float>(std::cos(a)) + to * static_cast<float>(std::sin(a))) * radius);
        }
    }
    cv::fillConvexPoly(frame, outline, cv::Scalar(110, 45, 20), cv::LINE_AA);
    cv::putText(frame, "4000 1234 5678 9010", cv::Point(card[0] + across * 60.0f + down * 200.0f),
                cv::FONT_HERSHEY_SIMPLEX, 1.0, cv::Scalar::all(200), 2, cv::LINE_AA);
}

double Jaccard(const Corners& found, const Corners& truth)
{
    std::vector<cv::Point2f> hull, overlap;
    cv::convexHull(std::vector<cv::Point2f>(found.begin(), found.end()), hull);
    const std::vector<cv::Point2f> other(truth.begin(), truth.end());
    const double common = cv::intersectConvexConvex(hull, other, overlap, true);
    return common / (cv::contourArea(hull) + cv::contourArea(other) - common);
}

// How well the one document found on the frame covers the page (0 when
// nothing is found).
double DocumentJaccard(const cv::Mat& frame, const Corners& page)
{
    const auto quad = DocumentDetector().FindDocument(frame);
    if (!quad.has_value())
        return 0.0;
    Corners found;
    for (size_t i = 0; i < 4; ++i)
        found[i] = {quad->corners[i].x * frame.cols, quad->corners[i].y * frame.rows};
    return Jaccard(found, page);
}

TEST(CheckedDesk, PageUnderAHardShadowIsFoundAtItsOwnEdges)
{
    cv::Mat frame = Gingham({1600, 1200}, 34);
    const Corners page = Turned({760, 600}, {820, 620}, 8);
    LayPage(frame, page);
    CastShadow(frame);
    cv::GaussianBlur(frame, frame, {3, 3}, 0);

    EXPECT_GE(DocumentJaccard(frame, page), 0.98);
}

// Red gingham: white, red under one band, dark red where two cross.
const Palette kRedGingham = {{{180, 184, 188}, {60, 70, 190}, {40, 40, 110}}};

// A page on a fine gingham turned with it, every side a few pixels inside
// a line between two rows of checks, and a green book lying beside it.
TEST(CheckedDesk, PageAlongRowsOfChecksIsTheDocument)
{
    const double turn = 30;
    cv::Mat frame = Gingham({1600, 1200}, 12, kRedGingham, turn);
    const Corners book = Turned({420, 330}, {380, 290}, turn);
    cv::fillConvexPoly(frame, std::vector<cv::Point>(book.begin(), book.end()), cv::Scalar(110, 140, 50),
                       cv::LINE_AA);
    const Corners page = Turned({1000, 700}, {701, 509}, turn);
    LayPage(frame, page);
    cv::GaussianBlur(frame, frame, {3, 3}, 0);

    EXPECT_GE(DocumentJaccard(frame, page), 0.98);
}

// A dark card on a coarse gingham, turned against its checks: the checks
// join it to the desk in every region the colours make, and the lines
// between them are the longest and strongest of the photo; the card's own
// face is smooth. Among the objects on the desk must be the card at its
// own edges, not only squares of the checks around it.
struct CardOnChecks {
    int check;
    double cardTurn, checksTurn;  // degrees
};

class CardOnGingham : public testing::TestWithParam<CardOnChecks> {};

TEST_P(CardOnGingham, IsAmongTheObjectsAtItsOwnEdges)
{
    const CardOnChecks& scene = GetParam();
    cv::Mat frame = Gingham({1600, 1200}, scene.check, kDarkGingham, scene.checksTurn);
    const Corners card = Turned({780, 620}, {520, 328}, scene.cardTurn);
    LayCard(frame, card);
    cv::GaussianBlur(frame, frame, {3, 3}, 0);
    cv::Mat noise(frame.size(), CV_16SC3), grainy;
    cv::RNG(7).fill(noise, cv::RNG::NORMAL, 0, 3);
    frame.convertTo(grainy, CV_16SC3);
    grainy += noise;
    grainy.convertTo(frame, CV_8UC3);

    double best = 0;
    for (const DocumentQuad& quad : DocumentDetector().FindObjects(frame)) {
        Corners found;
        for (size_t i = 0; i < 4; ++i)
            found[i] = {quad.corners[i].x * frame.cols, quad.corners[i].y * frame.rows};
        best = std::max(best, Jaccard(found, card));
    }
    EXPECT_GE(best, 0.97);
}

INSTANTIATE_TEST_SUITE_P(CheckedDesk, CardOnGingham,
                         testing::Values(CardOnChecks{100, -55, 35}, CardOnChecks{100, -60, 30},
                                         CardOnChecks{70, -45, 35}));

}  // namespace
}  // namespace velm::prx
