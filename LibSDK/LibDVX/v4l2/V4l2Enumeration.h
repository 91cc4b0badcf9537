// Finding USB cameras: udev and the V4L2 queries give raw records, and
// plain functions turn them into the camera list. The split lets the tests
// feed records of cameras that are not plugged in.
#pragma once

#include "CameraBackend.h"

#include <string>
#include <vector>

namespace velm::dvx::v4l2 {

// One /dev/video* node as udev and VIDIOC_QUERYCAP describe it.
struct VideoNodeRecord {
    std::string devnode;        // "/dev/video0"
    std::string card;           // VIDIOC_QUERYCAP card name
    std::string usbId;          // "vvvv:pppp" from ID_VENDOR_ID / ID_MODEL_ID
    std::string serial;         // ID_SERIAL_SHORT
    std::string usbDevicePath;  // sysfs path of the parent usb_device
    bool capture = false;       // a video capture node (not metadata or output)
    std::vector<FrameSize> mjpegSizes;
};

// One /dev/input/event* node, for the scan button.
struct InputNodeRecord {
    std::string devnode;        // "/dev/input/event7"
    std::string usbDevicePath;  // sysfs path of the parent usb_device
    bool hasKeys = false;       // ID_INPUT_KEY: it reports key presses
};

// Capture nodes with at least one MJPEG size, in device-number order
// (video2 before video10); modes largest first.
std::vector<CameraInfo> CamerasFromRecords(std::vector<VideoNodeRecord> records);

// The camera's own button: the first key-reporting input node on the same
// USB device as the camera; empty when it has none. Other keyboards never
// qualify, whatever they are called.
std::string ScanButtonNode(const std::vector<InputNodeRecord>& inputs, const std::string& cameraUsbDevicePath);

// What the system has now (udev and the V4L2 queries).
std::vector<VideoNodeRecord> ReadVideoNodes();
std::vector<InputNodeRecord> ReadInputNodes();

}  // namespace velm::dvx::v4l2
