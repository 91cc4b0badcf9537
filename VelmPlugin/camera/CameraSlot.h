// One camera slot: everything the worker knows about camera 0 or camera 1.
#ifndef VELM_VELMPLUGIN_CAMERA_CAMERASLOT_H
#define VELM_VELMPLUGIN_CAMERA_CAMERASLOT_H

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "camera/CCamera.h"
#include "common/LibPRX.h"
#include "camera/CameraModes.h"

namespace velm {

// A pair of stills a camera took: the large image and its small companion
// (none for a still taken from the stream).
struct StillPair {
    std::vector<uint8_t> large;
    std::vector<uint8_t> small;
};

// A capture waiting for the still it asked the camera for, until the
// deadline (the plugin's clock) at the latest.
struct PendingCapture {
    std::unique_ptr<prx_job> job;
    uint64_t deadlineMs = 0;
};

struct CameraSlot {
    int32_t model = 0;  // kListedCameraModel: a camera taken from the device list
    std::string name1;
    std::string name2;
    std::string deviceName;
    SizeList resolutions;
    Size capture;
    Size preview;
    bool open = false;
    // Which open this is: the camera's packets carry it, so that one queued
    // before a close is never taken for a later open's.
    uint32_t generation = 0;
    int32_t brightnessRange[2] = {0, 0};
    int32_t contrastRange[2] = {0, 0};
    std::string serial;
    int32_t angle = 0;
    int32_t processType = 0;
    double crop[4] = {0.0, 0.0, 0.0, 0.0};  // left, top, right, bottom (fractions)
    int32_t scanWide = 1;
    bool whiteTransparent = false;
    int32_t jpegPriority = 0;
    int32_t jpegSize = 0;
    std::vector<uint8_t> lastFrame;
    std::vector<uint8_t> configBlock;
    int32_t storedBrightness = 0;
    int32_t storedContrast = 10;
    std::deque<StillPair> storedStills;
    // Capture jobs waiting for the still they asked the camera to take.
    std::deque<PendingCapture> pendingJobs;
    // The camera cannot take the vendor's still: its stills come from the stream.
    bool stillFromStream = false;
    std::unique_ptr<CCamera> pipeline;

    // Back to closed, keeping the preview size the page chose.
    void Reset()
    {
        const Size keep = preview;
        *this = CameraSlot();
        preview = keep;
    }

    // A camera taken from the device list stands for no model of the table.
    bool TakenFromList() const { return model == kListedCameraModel; }
};

}  // namespace velm

#endif  // VELM_VELMPLUGIN_CAMERA_CAMERASLOT_H
