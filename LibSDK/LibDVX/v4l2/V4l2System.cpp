/*
 * Implements V4l2System on the real system. libudev enumerates the video4linux and input
 * subsystems and reads each node's USB ids, serial, interface number and parent usb_device path.
 * sysfs supplies a device's raw USB descriptors. The remaining members pass straight through to
 * open, close, ioctl, mmap, poll, read and sleep. udev objects are held in UdevPtr, so each
 * enumeration releases its context, its list and every device when it returns. Real() hands out
 * one shared instance for the whole process.
 */
#include "v4l2/V4l2System.h"

#include <fcntl.h>
#include <libudev.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

namespace velm::dvx::v4l2 {
namespace {

// The descriptors of one USB device are a few kilobytes; more is not one.
constexpr std::streamsize kMaxDescriptorBytes = 64 * 1024;

// One deleter for three udev object kinds; overload resolution picks the matching unref.
struct UdevDeleter {
    void operator()(udev* u) const { udev_unref(u); }
    void operator()(udev_enumerate* e) const { udev_enumerate_unref(e); }
    void operator()(udev_device* d) const { udev_device_unref(d); }
};
template <class T>
using UdevPtr = std::unique_ptr<T, UdevDeleter>;

std::string Property(udev_device* device, const char* name)
{
    // A null device, such as a node with no USB parent, gives an empty string, the same as a
    // missing property.
    const char* value = device == nullptr ? nullptr : udev_device_get_property_value(device, name);
    return value == nullptr ? std::string() : std::string(value);
}

std::string Attribute(udev_device* device, const char* name)
{
    const char* value = device == nullptr ? nullptr : udev_device_get_sysattr_value(device, name);
    return value == nullptr ? std::string() : std::string(value);
}

// The usb_device above a node; the returned pointer belongs to the child.
udev_device* UsbParent(udev_device* device)
{
    // The caller must not unref the result; it stays valid only as long as the child device
    // handle.
    return udev_device_get_parent_with_subsystem_devtype(device, "usb", "usb_device");
}

std::string UsbId(udev_device* device, udev_device* usb)
{
    std::string vendor = Property(device, "ID_VENDOR_ID");
    std::string product = Property(device, "ID_MODEL_ID");
    // When udev's properties are missing, the usb_device's sysfs idVendor and idProduct are used
    // instead. Both parts must be present or the id is empty. For example "ABCD" and "12ef" become
    // "abcd:12ef".
    if (vendor.empty() || product.empty()) {
        vendor = Attribute(usb, "idVendor");
        product = Attribute(usb, "idProduct");
    }
    if (vendor.empty() || product.empty())
        return std::string();
    std::string id = vendor + ":" + product;
    std::transform(id.begin(), id.end(), id.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return id;
}

int InterfaceNumber(udev_device* device)
{
    // sysfs writes bInterfaceNumber as hex digits, so "0a" becomes 10.
    udev_device* interface = udev_device_get_parent_with_subsystem_devtype(device, "usb", "usb_interface");
    const std::string number = Attribute(interface, "bInterfaceNumber");
    // Only one or two hex digits pass this check, so stoi below cannot throw or overflow. Anything
    // else, including a node with no USB interface, gives -1.
    if (number.empty() || number.size() > 2 || number.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        return -1;
    return static_cast<int>(std::stoi(number, nullptr, 16));
}

template <class Visit>
void ForEachDevice(const char* subsystem, Visit&& visit)
{
    // A missing udev context or enumeration yields no devices rather than an error.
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
        // Each device handle is released at the end of its iteration. The udev_device passed to
        // visit, and any parent found from it, are valid only while visit runs, which is why the
        // visitors copy every string they keep.
        UdevPtr<udev_device> device(udev_device_new_from_syspath(context.get(), udev_list_entry_get_name(entry)));
        const char* node = device ? udev_device_get_devnode(device.get()) : nullptr;
        // Entries with no /dev node are skipped.
        if (node != nullptr)
            visit(device.get(), std::string(node));
    }
}

class RealSystem : public V4l2System {
public:
    std::vector<UdevVideoNode> VideoNodes() override
    {
        std::vector<UdevVideoNode> nodes;
        ForEachDevice("video4linux", [&](udev_device* device, const std::string& devnode) {
            UdevVideoNode node;
            node.devnode = devnode;
            udev_device* usb = UsbParent(device);
            node.usbId = UsbId(device, usb);
            node.serial = Property(device, "ID_SERIAL_SHORT");
            // The syspath is copied into the record before the device handle is released.
            if (usb != nullptr)
                node.usbDevicePath = udev_device_get_syspath(usb);
            node.interfaceNumber = InterfaceNumber(device);
            nodes.push_back(std::move(node));
        });
        return nodes;
    }

    std::vector<InputNodeRecord> InputNodes() override
    {
        std::vector<InputNodeRecord> records;
        ForEachDevice("input", [&](udev_device* device, const std::string& node) {
            // Only /dev/input/event* nodes are kept; other nodes in the input subsystem are
            // skipped.
            if (node.find("/event") == std::string::npos)
                return;
            InputNodeRecord record;
            record.devnode = node;
            // ID_INPUT_KEY must be exactly "1"; a missing property counts as no keys.
            record.hasKeys = Property(device, "ID_INPUT_KEY") == "1";
            if (udev_device* usb = UsbParent(device))
                record.usbDevicePath = udev_device_get_syspath(usb);
            records.push_back(std::move(record));
        });
        return records;
    }

    std::vector<uint8_t> UsbDescriptors(const std::string& usbDevicePath) override
    {
        if (usbDevicePath.empty())
            return {};
        // When the file cannot be opened, the read fails and gcount is 0, so an empty vector comes
        // back, as the interface promises for unreadable descriptors.
        std::ifstream in(usbDevicePath + "/descriptors", std::ios::binary);
        // The buffer is sized to the cap and then trimmed to the bytes actually read, so a longer
        // file is cut at 64 KiB.
        std::vector<uint8_t> bytes(static_cast<size_t>(kMaxDescriptorBytes));
        in.read(reinterpret_cast<char*>(bytes.data()), kMaxDescriptorBytes);
        bytes.resize(static_cast<size_t>(std::max<std::streamsize>(in.gcount(), 0)));
        return bytes;
    }

    // O_CLOEXEC is always added, so these descriptors are not inherited by a program started with
    // exec.
    int Open(const std::string& path, int flags) override { return open(path.c_str(), flags | O_CLOEXEC); }
    int Close(int fd) override { return close(fd); }

    int Ioctl(int fd, unsigned long request, void* argument) override
    {
        int result;
        // The call is repeated for as long as a signal interrupts it, so callers never see EINTR.
        do {
            result = ioctl(fd, request, argument);
        } while (result == -1 && errno == EINTR);
        return result;
    }

    void* Mmap(size_t length, int fd, off_t offset) override
    {
        // A shared read-write mapping, so each buffer is the driver's own memory and not a private
        // copy.
        return mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, offset);
    }

    int Munmap(void* address, size_t length) override { return munmap(address, length); }
    int Poll(pollfd* fds, nfds_t count, int timeoutMs) override { return poll(fds, count, timeoutMs); }
    ssize_t Read(int fd, void* buffer, size_t length) override { return read(fd, buffer, length); }
    // Rest blocks the calling thread for the whole period.
    void Rest(int milliseconds) override { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }
};

}  // namespace

std::shared_ptr<V4l2System> V4l2System::Real()
{
    // A function-local static is initialized once, thread-safely, so every caller shares the same
    // stateless RealSystem.
    static const std::shared_ptr<V4l2System> real = std::make_shared<RealSystem>();
    return real;
}

}  // namespace velm::dvx::v4l2
