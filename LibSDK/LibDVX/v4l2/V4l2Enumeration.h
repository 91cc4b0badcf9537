// Finding USB cameras: udev and the V4L2 queries give raw records, and
// plain functions turn them into the camera list. The split lets the tests
// feed records of cameras that are not plugged in.
#ifndef VELM_LIBSDK_LIBDVX_V4L2_V4L2ENUMERATION_H
#define VELM_LIBSDK_LIBDVX_V4L2_V4L2ENUMERATION_H

#include "CameraBackend.h"
#include "v4l2/V4l2System.h"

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
    std::string driver;        // VIDIOC_QUERYCAP driver name ("uvcvideo")
    int interfaceNumber = -1;  // its USB interface
};

// Capture nodes with at least one MJPEG size, in device-number order
// (video2 before video10); modes largest first.
std::vector<CameraInfo> CamerasFromRecords(std::vector<VideoNodeRecord> records);

// The camera's own button: the first key-reporting input node on the same
// USB device as the camera; empty when it has none. Other keyboards never
// qualify, whatever they are called.
std::string ScanButtonNode(const std::vector<InputNodeRecord>& inputs, const std::string& cameraUsbDevicePath);

// The sizes a node offers in a pixel format (stepwise ranges give their two ends).
std::vector<FrameSize> FormatSizes(V4l2System& system, int fd, uint32_t pixelFormat);

// What the system has now: udev's nodes, each asked through the system
// calls (nodes that cannot be opened are left out).
std::vector<VideoNodeRecord> ReadVideoNodes(V4l2System& system);

}  // namespace velm::dvx::v4l2

#endif  // VELM_LIBSDK_LIBDVX_V4L2_V4L2ENUMERATION_H
