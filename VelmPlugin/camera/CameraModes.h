// What each camera model captures at: resolution lists, the video mode the
// main camera is opened at, and the preview sizes a page may choose.
#ifndef VELM_PLUGIN_CAMERA_MODES_H
#define VELM_PLUGIN_CAMERA_MODES_H

#include <cstdint>
#include <vector>

namespace velm {

struct Size {
    int32_t width = 0;
    int32_t height = 0;
    bool operator==(const Size& other) const { return width == other.width && height == other.height; }
};

using SizeList = std::vector<Size>;

// Model number of a second camera taken from the device list.
constexpr int32_t kListedCameraModel = 100;

// Capture resolutions of camera 0 by model (the largest first).
SizeList MainCameraResolutions(int32_t model);
// The video mode camera 0 of the model is opened at.
Size MainCameraVideoMode(int32_t model);
// Capture resolutions of camera 1: from the model's largest second-camera
// size (none: 1920x1080) down to 1280x720.
SizeList SecondCameraResolutions(Size largest);
constexpr Size kSecondCameraVideoMode{1920, 1080};

// Preview sizes ID_Preview_Resolution accepts, and the defaults.
const SizeList& PreviewSizes(int camera);
Size DefaultPreviewSize(int camera);

// How long a capture waits for the still it asked the camera for before
// it ends with an error event; the setting "still_wait_ms" changes it.
constexpr uint32_t kDefaultStillWaitMs = 15000;

// Models 5 to 8: brightness and contrast are applied in processing.
bool AdjustsInProcessing(int32_t model);

bool Contains(const SizeList& list, Size size);

}  // namespace velm

#endif
