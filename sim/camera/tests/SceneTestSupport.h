// Frames of the scenes as OpenCV images, and ways to measure them.
#ifndef VELM_SIM_CAMERA_TESTS_SCENETESTSUPPORT_H
#define VELM_SIM_CAMERA_TESTS_SCENETESTSUPPORT_H

#include "DeskScene.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <vector>

namespace scenetest {

// Rows padded to 4 bytes as in a DIB, plus a few spare bytes, so that
// every test also exercises a stride longer than the row.
constexpr size_t kSpareRowBytes = 8;

inline size_t StrideFor(int width)
{
    return ((static_cast<size_t>(width) * 3 + 3) & ~size_t{3}) + kSpareRowBytes;
}

// Renders into a buffer whose padding holds a marker, kept alongside.
struct Frame {
    std::vector<uint8_t> bytes;
    size_t stride = 0;
    cv::Mat image;  // a view of bytes, width x height BGR
};

template <class Scene>
Frame Render(const Scene& scene, cv::Size size, uint32_t variant)
{
    Frame frame;
    frame.stride = StrideFor(size.width);
    frame.bytes.assign(frame.stride * size.height, 0xA5);
    scene.Render(size.width, size.height, variant, frame.bytes.data(), frame.stride);
    frame.image = cv::Mat(size, CV_8UC3, frame.bytes.data(), frame.stride);
    return frame;
}

inline cv::Point2d ToPixels(const velm::sim::ScenePoint& p, cv::Size size)
{
    return {p.x * size.width, p.y * size.height};
}

inline std::vector<cv::Point2f> ToPixels(const velm::sim::SceneQuad& quad, cv::Size size)
{
    std::vector<cv::Point2f> points;
    for (const auto& p : quad)
        points.emplace_back(ToPixels(p, size));
    return points;
}

inline cv::Mat Grey(const cv::Mat& bgr)
{
    cv::Mat grey;
    cv::cvtColor(bgr, grey, cv::COLOR_BGR2GRAY);
    return grey;
}

}  // namespace scenetest

#endif  // VELM_SIM_CAMERA_TESTS_SCENETESTSUPPORT_H
