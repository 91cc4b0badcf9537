#include "v4l2/V4l2Enumeration.h"

#include "v4l2/V4l2Io.h"

#include <libudev.h>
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
    size_t digits = devnode.size();
    while (digits > 0 && devnode[digits - 1] >= '0' && devnode[digits - 1] <= '9')
        --digits;
    return digits == devnode.size() ? -1 : std::strtol(devnode.c_str() + digits, nullptr, 10);
}

struct UdevDeleter {
    void operator()(udev* u) const { udev_unref(u); }
    void operator()(udev_enumerate* e) const { udev_enumerate_unref(e); }
    void operator()(udev_device* d) const { udev_device_unref(d); }
};
template <class T>
using UdevPtr = std::unique_ptr<T, UdevDeleter>;

std::string Property(udev_device* device, const char* name)
{
    const char* value = device == nullptr ? nullptr : udev_device_get_property_value(device, name);
    return value == nullptr ? std::string() : std::string(value);
}

// The usb_device above a node; the returned pointer belongs to the child.
udev_device* UsbParent(udev_device* device)
{
    return udev_device_get_parent_with_subsystem_devtype(device, "usb", "usb_device");
}

std::string UsbId(udev_device* device, udev_device* usb)
{
    std::string vendor = Property(device, "ID_VENDOR_ID");
    std::string product = Property(device, "ID_MODEL_ID");
    if ((vendor.empty() || product.empty()) && usb != nullptr) {
        const char* v = udev_device_get_sysattr_value(usb, "idVendor");
        const char* p = udev_device_get_sysattr_value(usb, "idProduct");
        vendor = v ? v : "";
        product = p ? p : "";
    }
    if (vendor.empty() || product.empty())
        return std::string();
    std::string id = vendor + ":" + product;
    std::transform(id.begin(), id.end(), id.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return id;
}

std::vector<FrameSize> MjpegSizes(int fd)
{
    std::vector<FrameSize> sizes;
    v4l2_fmtdesc format{};
    format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    for (format.index = 0; Ioctl(fd, VIDIOC_ENUM_FMT, &format) == 0; ++format.index) {
        if (format.pixelformat != V4L2_PIX_FMT_MJPEG)
            continue;
        v4l2_frmsizeenum size{};
        size.pixel_format = V4L2_PIX_FMT_MJPEG;
        for (size.index = 0; Ioctl(fd, VIDIOC_ENUM_FRAMESIZES, &size) == 0; ++size.index) {
            if (size.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
                sizes.push_back({static_cast<int32_t>(size.discrete.width), static_cast<int32_t>(size.discrete.height)});
            } else {
                // Stepwise or continuous: the two ends are what callers ask for.
                sizes.push_back({static_cast<int32_t>(size.stepwise.max_width), static_cast<int32_t>(size.stepwise.max_height)});
                sizes.push_back({static_cast<int32_t>(size.stepwise.min_width), static_cast<int32_t>(size.stepwise.min_height)});
                break;
            }
        }
    }
    return sizes;
}

// Fills card, capture and the sizes by asking the driver; false when the
// node cannot be opened (busy nodes still answer these queries).
bool QueryNode(VideoNodeRecord& record)
{
    FileDescriptor fd(OpenDevice(record.devnode));
    if (!fd.Valid())
        return false;
    v4l2_capability capability{};
    if (Ioctl(fd.Get(), VIDIOC_QUERYCAP, &capability) != 0)
        return false;
    const uint32_t caps =
        (capability.capabilities & V4L2_CAP_DEVICE_CAPS) != 0 ? capability.device_caps : capability.capabilities;
    record.card.assign(reinterpret_cast<const char*>(capability.card),
                       strnlen(reinterpret_cast<const char*>(capability.card), sizeof capability.card));
    record.capture = (caps & V4L2_CAP_VIDEO_CAPTURE) != 0 && (caps & V4L2_CAP_STREAMING) != 0;
    if (record.capture)
        record.mjpegSizes = MjpegSizes(fd.Get());
    return true;
}

template <class Visit>
void ForEachDevice(const char* subsystem, Visit&& visit)
{
    UdevPtr<udev> context(udev_new());
    if (!context)
        return;
    UdevPtr<udev_enumerate> enumeration(udev_enumerate_new(context.get()));
    if (!enumeration)
        return;
    udev_enumerate_add_match_subsystem(enumeration.get(), subsystem);
    udev_enumerate_scan_devices(enumeration.get());
    udev_list_entry* entry = nullptr;
    udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(enumeration.get()))
    {
        UdevPtr<udev_device> device(udev_device_new_from_syspath(context.get(), udev_list_entry_get_name(entry)));
        const char* node = device ? udev_device_get_devnode(device.get()) : nullptr;
        if (node != nullptr)
            visit(device.get(), std::string(node));
    }
}

}  // namespace

std::vector<CameraInfo> CamerasFromRecords(std::vector<VideoNodeRecord> records)
{
    std::stable_sort(records.begin(), records.end(), [](const VideoNodeRecord& a, const VideoNodeRecord& b) {
        return NodeNumber(a.devnode) < NodeNumber(b.devnode);
    });
    std::vector<CameraInfo> cameras;
    for (VideoNodeRecord& record : records) {
        if (!record.capture || record.mjpegSizes.empty())
            continue;
        CameraInfo camera;
        camera.name = record.card;
        camera.usbId = record.usbId;
        camera.serial = record.serial;
        camera.modes = std::move(record.mjpegSizes);
        SortModes(camera.modes);
        camera.location = record.devnode;
        camera.usbDevicePath = record.usbDevicePath;
        cameras.push_back(std::move(camera));
    }
    return cameras;
}

std::string ScanButtonNode(const std::vector<InputNodeRecord>& inputs, const std::string& cameraUsbDevicePath)
{
    if (cameraUsbDevicePath.empty())
        return std::string();
    for (const InputNodeRecord& input : inputs)
        if (input.hasKeys && input.usbDevicePath == cameraUsbDevicePath)
            return input.devnode;
    return std::string();
}

std::vector<VideoNodeRecord> ReadVideoNodes()
{
    std::vector<VideoNodeRecord> records;
    ForEachDevice("video4linux", [&](udev_device* device, const std::string& node) {
        VideoNodeRecord record;
        record.devnode = node;
        udev_device* usb = UsbParent(device);
        record.usbId = UsbId(device, usb);
        record.serial = Property(device, "ID_SERIAL_SHORT");
        if (usb != nullptr)
            record.usbDevicePath = udev_device_get_syspath(usb);
        if (QueryNode(record))
            records.push_back(std::move(record));
    });
    return records;
}

std::vector<InputNodeRecord> ReadInputNodes()
{
    std::vector<InputNodeRecord> records;
    ForEachDevice("input", [&](udev_device* device, const std::string& node) {
        if (node.find("/event") == std::string::npos)
            return;
        InputNodeRecord record;
        record.devnode = node;
        record.hasKeys = Property(device, "ID_INPUT_KEY") == "1";
        if (udev_device* usb = UsbParent(device))
            record.usbDevicePath = udev_device_get_syspath(usb);
        records.push_back(std::move(record));
    });
    return records;
}

}  // namespace velm::dvx::v4l2
