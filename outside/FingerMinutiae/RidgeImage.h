// The ridge structure of a gray fingerprint image, as the minutiae finder
// needs it: where the finger is, which way the ridges run, how far apart
// they are, and the ridges themselves, enhanced and split from the valleys.
#pragma once

#include <cstdint>

#include <opencv2/core.hpp>

namespace velm::finger {

struct RidgeImage {
    cv::Mat mask;            // CV_8U, 255 where the finger touched
    cv::Mat inner;           // CV_8U, the mask away from its border (minutiae are looked for here)
    cv::Mat borderDistance;  // CV_32F, pixels to the edge of the mask
    cv::Mat orientation;     // CV_32F, ridge direction in radians, [0, pi)
    cv::Mat coherence;       // CV_32F, 0..1, how clearly the ridges run one way
    cv::Mat ridges;          // CV_8U, 1 on a ridge inside the mask
    float period = 9;        // ridge period in pixels
    uint8_t quality = 0;     // 0: no finger
};

RidgeImage AnalyseRidges(const cv::Mat& gray);

// One-pixel-wide skeleton of a 0/1 image (Zhang and Suen), 0/1 again.
cv::Mat Thin(const cv::Mat& binary);

}  // namespace velm::finger
