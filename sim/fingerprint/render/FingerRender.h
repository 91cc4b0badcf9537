// Synthetic fingerprints as a sensor sees them. A finger id fixes a master
// pattern (its class, cores and deltas, orientation field, ridge period, and
// so its minutiae); every press of that finger lands differently on the
// glass: turned, shifted, partly lifted, drier or wetter, pressed harder,
// slightly stretched, with sensor noise. The same id and press always give
// the same image.
//
// Images are 8-bit gray, dark ridges on a light background, about 500 dpi
// (ridge period 8 to 10 pixels); sensors of this family are 256x288 or
// 256x360.
#pragma once

#include <cstdint>

#include <opencv2/core.hpp>

namespace velm::sim {

enum class FingerClass { kLeftLoop, kRightLoop, kWhorl, kArch, kTentedArch };

// How one press lands on the sensor.
struct PressOptions {
    float rotationDeg = 0;         // the finger turned on the glass, clockwise on screen
    cv::Point2f shift{0, 0};       // the pad's centre from the image centre, pixels
    float contact = 1;             // share of the pad touching: 1 whole, 0.5 about half
    cv::Point2f liftedSide{0, 0};  // unit direction of the side that stays off the glass
    float pressure = 0.5f;         // 0 light (thin ridges, small pad) .. 1 heavy
    float dryness = 0;             // 0..1: ridges broken into dots and dashes
    float wetness = 0;             // 0..1: ridges run into each other
    float noise = 4;               // sensor noise, gray levels (standard deviation)
    float distortion = 2;          // elastic stretch of the skin, pixels
    uint32_t seed = 0;             // the noise and stretch patterns
};

// The press `press` of the finger: rotation within about 20 degrees, shift,
// now and then partial contact, dryness or wetness.
PressOptions PressVariation(uint32_t fingerId, uint32_t press);

cv::Mat RenderPress(uint32_t fingerId, uint32_t press, cv::Size size);
cv::Mat RenderPress(uint32_t fingerId, const PressOptions& options, cv::Size size);

FingerClass ClassOf(uint32_t fingerId);

}  // namespace velm::sim
