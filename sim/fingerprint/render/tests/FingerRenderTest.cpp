#include "FingerRender.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

namespace velm::sim {
namespace {

// The share of pixels that differ by more than a few gray levels.
double Differing(const cv::Mat& a, const cv::Mat& b)
{
    cv::Mat diff;
    cv::absdiff(a, b, diff);
    return double(cv::countNonZero(diff > 40)) / double(diff.total());
}

TEST(FingerRender, ThePressOfAFingerIsAlwaysTheSameImage)
{
    const cv::Mat a = RenderPress(7, 3, {256, 360}), b = RenderPress(7, 3, {256, 360});
    ASSERT_EQ(a.type(), CV_8UC1);
    ASSERT_EQ(a.size(), cv::Size(256, 360));
    EXPECT_EQ(cv::countNonZero(a != b), 0);
    EXPECT_EQ(RenderPress(7, 3, {256, 288}).size(), cv::Size(256, 288));
}

TEST(FingerRender, DarkRidgesAtTheSensorsPeriodOnALightBackground)
{
    const cv::Mat image = RenderPress(8, 0, {256, 360});
    // The corners are background: light.
    EXPECT_GT(cv::mean(image(cv::Rect(0, 0, 12, 12)))[0], 190);
    // Across the middle, ridges alternate with valleys every 8 to 10 pixels:
    // count the dark runs along a row and a column.
    const auto runs = [](const cv::Mat& line) {
        int n = 0;
        bool dark = false;
        for (int i = 0; i < int(line.total()); ++i) {
            const bool d = line.at<uint8_t>(i) < 120;
            n += d && !dark;
            dark = d;
        }
        return n;
    };
    const cv::Mat row = image.row(180).colRange(48, 208).clone(), column = image.col(128).rowRange(100, 260).clone();
    // 160 pixels at a period of 8 to 10 cross 16 to 20 ridges where they
    // run across the line, fewer where they run along it.
    EXPECT_LE(std::max(runs(row), runs(column)), 22);
    EXPECT_GE(runs(row) + runs(column), 12);
}

TEST(FingerRender, PressesOfOneFingerInOnePlaceDifferOnlyByNoise)
{
    PressOptions still;
    still.seed = 3;
    still.distortion = 0;  // a stretch of a quarter period already moves every ridge
    PressOptions again = still;
    again.seed = 4;  // other sensor noise, same place
    const cv::Mat a = RenderPress(9, still, {256, 360}), b = RenderPress(9, again, {256, 360});
    const cv::Mat other = RenderPress(10, still, {256, 360});
    EXPECT_LT(Differing(a, b), 0.02);
    EXPECT_GT(Differing(a, other), 0.15);
}

TEST(FingerRender, PressVariationStaysWithinTheSensorsRange)
{
    for (uint32_t press = 0; press < 40; ++press) {
        const PressOptions o = PressVariation(11, press);
        EXPECT_LE(std::abs(o.rotationDeg), 20.f);
        EXPECT_GT(o.contact, 0.5f);
        EXPECT_LE(o.contact, 1.f);
    }
    EXPECT_NE(PressVariation(11, 0).rotationDeg, PressVariation(11, 1).rotationDeg);
}

}  // namespace
}  // namespace velm::sim
