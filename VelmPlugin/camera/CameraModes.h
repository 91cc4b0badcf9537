// What each camera slot offers: the second camera's resolutions and video
// mode, the preview sizes a page may choose, and what camera 1's captures
// cannot do. What camera 0 captures at is its model's: the device-model
// table's "captures" and "video".
#ifndef VELM_VELMPLUGIN_CAMERA_CAMERAMODES_H
#define VELM_VELMPLUGIN_CAMERA_CAMERAMODES_H

#include <cstdint>
#include <vector>

#include "common/DeviceModelTable.h"

namespace velm {

using Size = PixelSize;
using SizeList = std::vector<Size>;

// Model number of a second camera taken from the device list.
constexpr int32_t kListedCameraModel = 100;

// Capture resolutions of camera 1: from the model's largest second-camera
// size (none: 1920x1080) down to 1280x720.
SizeList SecondCameraResolutions(Size largest);
constexpr Size kSecondCameraVideoMode{1920, 1080};

// Preview sizes ID_Preview_Resolution accepts, and the defaults.
const SizeList& PreviewSizes(int camera);
Size DefaultPreviewSize(int camera);

// What a camera's captures cannot do: colour modes, and the options
// (request members) that may not be 1.
struct CaptureLimits {
    std::vector<int32_t> colourModes;
    std::vector<const char*> options;
};
const CaptureLimits& CaptureLimitsOf(int camera);

// How long a capture waits for the still it asked the camera for before
// it ends with an error event; the setting "still_wait_ms" changes it.
constexpr uint32_t kDefaultStillWaitMs = 15000;

bool Contains(const SizeList& list, Size size);

}  // namespace velm

#endif  // VELM_VELMPLUGIN_CAMERA_CAMERAMODES_H
