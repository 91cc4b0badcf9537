// What the simulated camera knows about each model of the maker's range:
// the capture sizes of its main camera and which vendor features its
// firmware has. The device-model table says how a model is named and
// recognised; this says how it behaves. These are the simulator's own copy
// of the facts, written from the camera's side: the service reads its copy
// from the device-model table, so the two check each other.
#ifndef VELM_SIM_CAMERA_DEVICE_MODELTRAITS_H
#define VELM_SIM_CAMERA_DEVICE_MODELTRAITS_H

#include <cstdint>
#include <vector>

namespace velm::sim::camera {

struct FrameSize {
    int32_t width = 0;
    int32_t height = 0;
    bool operator==(const FrameSize& other) const { return width == other.width && height == other.height; }
    bool operator!=(const FrameSize& other) const { return !(*this == other); }
};

struct ModelTraits {
    std::vector<FrameSize> captureSizes;  // largest first
    bool stills = false;                  // instruction 10 and 13: large and small stills
    bool configBlock = false;             // instruction 24
    bool buzzer = false;                  // instruction 29
    int32_t platenLongSideMm = 297;       // A4 or A3 platen, for the block's DPI
};

ModelTraits TraitsOf(int32_t model);

// The small still and the preview size every still model also offers.
constexpr FrameSize kSmallStill{1536, 1152};

// Second camera sizes, largest first; a table entry's "second_largest"
// starts the list at that size.
std::vector<FrameSize> SecondCameraSizes(FrameSize largest);

}  // namespace velm::sim::camera

#endif  // VELM_SIM_CAMERA_DEVICE_MODELTRAITS_H
