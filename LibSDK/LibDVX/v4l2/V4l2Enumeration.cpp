/*
 * Builds the camera list from udev's video nodes. Each node is opened and asked for its
 * capabilities and MJPEG frame sizes, and nodes that cannot be opened or queried are dropped. The
 * remaining records are then sorted by the number at the end of their device path, and those that
 * are not capture nodes or have no MJPEG size are left out. ScanButtonNode pairs a camera with the
 * key-reporting input node on the same USB device path. Every query goes through V4l2System, so
 * the step from records to cameras runs without hardware.
 */
#include "v4l2/V4l2Enumeration.h"

#include <fcntl.h>
#include <linux/videodev2.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace velm::dvx::v4l2 {
namespace {

// "/dev/video10" -> 10, so that video2 sorts before video10.
long NodeNumber(const std::string& devnode)
{
    // Walks back over the trailing digits. For "/dev/video10" it stops at the '1', and strtol
    // reads 10. A path with no trailing digit gets -1 and sorts first.
    size_t digits = devnode.size();
    while (digits > 0 && devnode[digits - 1] >= '0' && devnode[digits - 1] <= '9')
        --digits;
    return digits == devnode.size() ? -1 : std::strtol(devnode.c_str() + digits, nullptr, 10);
}

// Every node answers a bounded number of these; more is a broken driver.
constexpr uint32_t kMaxEnumerated = 256;

}  // namespace

std::vector<FrameSize> FormatSizes(V4l2System& system, int fd, uint32_t pixelFormat)
{
    std::vector<FrameSize> sizes;
    v4l2_fmtdesc format{};
    format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    // Enumeration ends at the first index the driver refuses, or at kMaxEnumerated when a driver
    // never refuses one.
    for (format.index = 0; format.index < kMaxEnumerated && system.Ioctl(fd, VIDIOC_ENUM_FMT, &format) == 0;
         ++format.index) {
        // Sizes are read only for the requested pixel format; the other formats are skipped.
        if (format.pixelformat != pixelFormat)
            continue;
        v4l2_frmsizeenum size{};
        size.pixel_format = pixelFormat;
        for (size.index = 0; size.index < kMaxEnumerated && system.Ioctl(fd, VIDIOC_ENUM_FRAMESIZES, &size) == 0;
             ++size.index) {
            if (size.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
                sizes.push_back(
                    {static_cast<int32_t>(size.discrete.width), static_cast<int32_t>(size.discrete.height)});
            } else {
                // Stepwise or continuous: the two ends are what callers ask for.
                sizes.push_back(
                    {static_cast<int32_t>(size.stepwise.max_width), static_cast<int32_t>(size.stepwise.max_height)});
                sizes.push_back(
                    {static_cast<int32_t>(size.stepwise.min_width), static_cast<int32_t>(size.stepwise.min_height)});
                // A stepwise or continuous entry describes the whole range in a single answer, so
                // no further index is asked for.
                break;
            }
        }
    }
    return sizes;
}

namespace {

// Fills card, capture and the sizes by asking the driver; false when the
// node cannot be opened (busy nodes still answer these queries).
bool QueryNode(V4l2System& system, VideoNodeRecord& record)
{
    // SystemFd closes the node on every return path, including the early failures below.
    SystemFd fd(&system, system.Open(record.devnode, O_RDWR | O_NONBLOCK));
    if (!fd.Valid())
        return false;
    v4l2_capability capability{};
    if (system.Ioctl(fd.Get(), VIDIOC_QUERYCAP, &capability) != 0)
        return false;
    // When V4L2_CAP_DEVICE_CAPS is set, capabilities covers the whole device and device_caps
    // covers this node. Only the node's own caps decide whether it is a capture node.
    const uint32_t caps =
        (capability.capabilities & V4L2_CAP_DEVICE_CAPS) != 0 ? capability.device_caps : capability.capabilities;
    // card and driver are fixed-size arrays that need not end in a NUL, so strnlen bounds each
    // copy to the array.
    record.card.assign(reinterpret_cast<const char*>(capability.card),
                       strnlen(reinterpret_cast<const char*>(capability.card), sizeof capability.card));
    record.driver.assign(reinterpret_cast<const char*>(capability.driver),
                         strnlen(reinterpret_cast<const char*>(capability.driver), sizeof capability.driver));
    record.capture = (caps & V4L2_CAP_VIDEO_CAPTURE) != 0 && (caps & V4L2_CAP_STREAMING) != 0;
    if (record.capture)
        record.mjpegSizes = FormatSizes(system, fd.Get(), V4L2_PIX_FMT_MJPEG);
    return true;
}

}  // namespace

std::vector<CameraInfo> CamerasFromRecords(std::vector<VideoNodeRecord> records)
{
    // The sort is stable, so nodes with equal numbers keep udev's order, for example two paths
    // that both end without a digit.
    std::stable_sort(records.begin(), records.end(), [](const VideoNodeRecord& a, const VideoNodeRecord& b) {
        return NodeNumber(a.devnode) < NodeNumber(b.devnode);
    });
    std::vector<CameraInfo> cameras;
    for (VideoNodeRecord& record : records) {
        // Metadata or output nodes, and capture nodes with no MJPEG size, never become cameras.
        if (!record.capture || record.mjpegSizes.empty())
            continue;
        CameraInfo camera;
        camera.name = record.card;
        camera.usbId = record.usbId;
        camera.serial = record.serial;
        // records is a copy owned by this call, so its sizes can be moved out.
        camera.modes = std::move(record.mjpegSizes);
        SortModes(camera.modes);
        camera.location = record.devnode;
        camera.usbDevicePath = record.usbDevicePath;
        camera.interfaceNumber = record.interfaceNumber;
        cameras.push_back(std::move(camera));
    }
    return cameras;
}

std::string ScanButtonNode(const std::vector<InputNodeRecord>& inputs, const std::string& cameraUsbDevicePath)
{
    // Input nodes without a USB parent also have an empty path. Without this check, a camera that
    // is not on USB would match them.
    if (cameraUsbDevicePath.empty())
        return std::string();
    for (const InputNodeRecord& input : inputs)
        if (input.hasKeys && input.usbDevicePath == cameraUsbDevicePath)
            return input.devnode;
    return std::string();
}

std::vector<VideoNodeRecord> ReadVideoNodes(V4l2System& system)
{
    std::vector<VideoNodeRecord> records;
    for (const UdevVideoNode& node : system.VideoNodes()) {
        VideoNodeRecord record;
        record.devnode = node.devnode;
        record.usbId = node.usbId;
        record.serial = node.serial;
        record.usbDevicePath = node.usbDevicePath;
        record.interfaceNumber = node.interfaceNumber;
        // A node that cannot be opened, or that does not answer VIDIOC_QUERYCAP, is left out here.
        if (QueryNode(system, record))
            records.push_back(std::move(record));
    }
    return records;
}

}  // namespace velm::dvx::v4l2
