// What the scenes share: the noisy sensor that turns a clean drawing into
// a frame, and the few clean drawings kept between frames.
#ifndef VELM_SIM_CAMERA_SCENEFRAMES_H
#define VELM_SIM_CAMERA_SCENEFRAMES_H

#include <opencv2/core.hpp>

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>

namespace velm::sim {

// Throws std::invalid_argument unless the size and the buffer can hold a
// frame.
void CheckRenderArguments(int width, int height, const uint8_t* bgr, size_t stride);

// A well mixed 64-bit hash step, so that neighbouring seeds and variants
// give unrelated noise.
uint64_t MixBits(uint64_t value);

// A lamp whose light falls off with the square of the distance from the
// point of the frame under it (fractions of the width and height).
// fallOff is the share of light lost at the farthest corner; the distance
// is measured in pixels, so the light stays round in every frame shape.
struct Lamp {
    double x = 0.5;
    double y = 0.5;
    double fallOff = 0.0;
};

// Writes clean (BGR) into bgr as frame `variant` of camera `seed` sees it
// under the lamp: Gaussian sensor noise of about 2.5 levels and a drift of
// the light of well under one percent, both fixed by seed and variant.
void ExposeFrame(const cv::Mat& clean, const Lamp& lamp, uint32_t seed, uint32_t variant, uint8_t* bgr, size_t stride);

// The clean drawings of the last sizes asked for. A camera renders several
// frames at one size in a row, and a still between them, so two are kept.
class CleanFrames {
public:
    using Draw = std::function<cv::Mat(cv::Size)>;
    // Returns the drawing for size, calling draw when it is not kept. Calls
    // are serialised, so draw may build shared state without a lock of its
    // own.
    std::shared_ptr<const cv::Mat> Get(cv::Size size, const Draw& draw);

private:
    static constexpr size_t kKept = 2;
    std::mutex mutex_;
    std::list<std::shared_ptr<const cv::Mat>> frames_;  // most recent first
};

}  // namespace velm::sim

#endif  // VELM_SIM_CAMERA_SCENEFRAMES_H
