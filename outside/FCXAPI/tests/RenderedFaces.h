// Faces from the simulated face camera for the SDK's tests and benchmark:
// people drawn from a number, each in several views that vary the pose, the
// light and the expression, as 640x480 BGR frames.
#ifndef VELM_OUTSIDE_FCXAPI_TESTS_RENDEREDFACES_H
#define VELM_OUTSIDE_FCXAPI_TESTS_RENDEREDFACES_H

#include "DeskScene.h"

#include <opencv2/core.hpp>

#include <cstdint>

namespace facetest {

const cv::Size kFrameSize(640, 480);
constexpr int kViews = 5;

// The people the feature's parameters were tuned on are 1..kTuningPeople;
// the held-out people, never looked at while tuning, start at kHeldOutFirst.
constexpr uint32_t kTuningPeople = 24;
constexpr uint32_t kHeldOutFirst = 1001;

inline velm::sim::FaceLook ViewOf(uint32_t person, int view)
{
    velm::sim::FaceLook look;
    look.person = person;
    look.motion = false;
    switch (view % kViews) {
    case 1:
        look.yaw = 12;
        look.light = 0.5;
        look.smile = 0.6;
        break;
    case 2:
        look.yaw = -10;
        look.roll = 5;
        look.light = -0.4;
        break;
    case 3:
        look.dx = 0.05;
        look.dy = 0.03;
        look.roll = -4;
        look.smile = 1.0;
        look.light = 0.3;
        break;
    case 4:
        look.yaw = 6;
        look.roll = 3;
        look.light = -0.7;
        look.smile = 0.3;
        break;
    default:
        break;
    }
    return look;
}

inline cv::Mat RenderLook(const velm::sim::FaceLook& look, uint32_t variant = 0, cv::Size size = kFrameSize,
                          uint32_t seed = 1)
{
    cv::Mat frame(size, CV_8UC3);
    velm::sim::FaceScene(seed, look).Render(size.width, size.height, variant, frame.data, frame.step);
    return frame;
}

inline cv::Mat RenderView(uint32_t person, int view)
{
    return RenderLook(ViewOf(person, view), static_cast<uint32_t>(view));
}

}  // namespace facetest

#endif  // VELM_OUTSIDE_FCXAPI_TESTS_RENDEREDFACES_H
