// Right-angle turns of a page, and telling an upside-down page.
#ifndef VELM_LIBSDK_LIBPRX_PROCESSING_ORIENTATION_H
#define VELM_LIBSDK_LIBPRX_PROCESSING_ORIENTATION_H

#include <opencv2/core.hpp>

#include <cstdint>

namespace velm::prx {

// Turns the image clockwise, as seen on screen, by 0, 90, 180 or 270
// degrees (the capture's angle). Fails with PRX_ERROR_INVALID_ARGUMENT for
// any other angle.
cv::Mat TurnClockwise(const cv::Mat& image, int32_t degrees);

class TurnDetector {
public:
    // Whether the printed text of the image stands upside down. Latin print
    // carries more ink above its x-height band (capitals, b d f h k l t)
    // than below its baseline (g j p q y), so summed over all text lines the
    // ink leans to the top of upright lines and to the bottom of turned
    // ones. Too little text to tell counts as upright.
    bool IsTurned(const cv::Mat& bgr) const;

    // How clearly the lines lean upwards: -1 (all the extra ink below the
    // lines, turned) to 1 (upright); 0 without text.
    double UprightScore(const cv::Mat& bgr) const;

    // The preview hook answers 0 for a turned frame, 1 for an upright one.
    static int32_t HookResult(bool turned) { return turned ? 0 : 1; }
};

}  // namespace velm::prx

#endif  // VELM_LIBSDK_LIBPRX_PROCESSING_ORIENTATION_H
