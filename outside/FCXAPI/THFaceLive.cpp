// libTHFaceLive.so: liveness over the successive frames of each channel.
// The infrared pair is not used: the stand-in has no infrared camera.
#include "FaceChecks.h"
#include "THFace.h"

#include <mutex>
#include <vector>

using velm::face::LivenessTracker;

namespace {
std::mutex lifecycle;
// One tracker per channel; THFL_Detect feeds each channel's frames to its own tracker.
std::vector<LivenessTracker> trackers;
}  // namespace

extern "C" {

int32_t THFL_Create(int16_t channels)
{
    if (channels < 1)
        return 0;
    try {
        std::lock_guard<std::mutex> lock(lifecycle);
        // Fresh trackers replace all earlier ones, so every channel's scene starts anew after
        // Create.
        trackers.assign(static_cast<size_t>(channels), LivenessTracker());
        return channels;
    } catch (...) {
        return 0;
    }
}

// The infrared image and position are unnamed and never read.
int32_t THFL_Detect(int16_t channel, const uint8_t* image, const uint8_t*, int32_t width, int32_t height,
                    const THFI_FacePos* pos, const THFI_FacePos*, int32_t threshold, float* scores)
{
    if (channel < 0 || static_cast<size_t>(channel) >= trackers.size() || image == nullptr || pos == nullptr ||
        scores == nullptr || width < 1 || height < 1)
        return 0;
    try {
        const cv::Mat bgr(height, width, CV_8UC3, const_cast<uint8_t*>(image));
        const float score = trackers[static_cast<size_t>(channel)].Score(bgr, *pos);
        scores[0] = score;
        // threshold is in percent: a score of 0.72 becomes 72, live at threshold 70, not live at
        // 80.
        scores[1] = score * 100.0f >= static_cast<float>(threshold) ? 1.0f : 0.0f;
        return 1;
    } catch (...) {
        return 0;
    }
}

void THFL_Release(void)
{
    std::lock_guard<std::mutex> lock(lifecycle);
    trackers.clear();
}

}  // extern "C"
