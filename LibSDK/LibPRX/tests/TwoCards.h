// Two ID-sized cards lying askew, apart, on a dark desk: the drawn scene of
// the multi-object tests, with every card's place known. Each card has a
// dark mark in its own top-left corner, to tell how it was turned.
#ifndef VELM_LIBSDK_LIBPRX_TESTS_TWOCARDS_H
#define VELM_LIBSDK_LIBPRX_TESTS_TWOCARDS_H

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <array>
#include <vector>

namespace velm::prx::testing_support {

inline std::array<cv::RotatedRect, 2> TwoCardPlaces()
{
    return {cv::RotatedRect({300, 450}, {340, 215}, 8), cv::RotatedRect({850, 420}, {340, 215}, -12)};
}

inline cv::Mat TwoCardsOnDesk()
{
    cv::Mat desk(900, 1200, CV_8UC3, cv::Scalar(60, 70, 80));
    for (const cv::RotatedRect& card : TwoCardPlaces()) {
        cv::Point2f corners[4];
        card.points(corners);
        const std::vector<cv::Point> polygon(corners, corners + 4);
        cv::fillConvexPoly(desk, polygon, cv::Scalar(235, 240, 240));
        // corners[1] is the top-left of a card turned less than 45 degrees.
        const cv::Point2f inwards = (corners[3] - corners[1]) * 0.12f;
        cv::circle(desk, corners[1] + inwards, 16, cv::Scalar::all(20), cv::FILLED);
    }
    return desk;
}

}  // namespace velm::prx::testing_support

#endif  // VELM_LIBSDK_LIBPRX_TESTS_TWOCARDS_H
