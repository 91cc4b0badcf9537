// What the V4L2 back-end asks of the system: udev's view of the video and
// input nodes, the USB descriptors of a camera, and the system calls on
// the nodes (open, ioctl, mmap, poll, read). Everything the back-end does
// to a camera goes through this seam, so that the same code runs against
// the kernel and, in the tests, against a scripted UVC camera.
#ifndef VELM_LIBSDK_LIBDVX_V4L2_V4L2SYSTEM_H
#define VELM_LIBSDK_LIBDVX_V4L2_V4L2SYSTEM_H

#include <poll.h>
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace velm::dvx::v4l2 {

// One /dev/video* node as udev describes it.
struct UdevVideoNode {
    std::string devnode;        // "/dev/video0"
    std::string usbId;          // "vvvv:pppp" (lower case), empty when not on USB
    std::string serial;         // ID_SERIAL_SHORT
    std::string usbDevicePath;  // sysfs path of the parent usb_device
    int interfaceNumber = -1;   // bInterfaceNumber of its USB interface (the UVC control interface)
};

// One /dev/input/event* node, for the scan button.
struct InputNodeRecord {
    std::string devnode;        // "/dev/input/event7"
    std::string usbDevicePath;  // sysfs path of the parent usb_device
    bool hasKeys = false;       // ID_INPUT_KEY: it reports key presses
};

class V4l2System {
public:
    virtual ~V4l2System() = default;

    virtual std::vector<UdevVideoNode> VideoNodes() = 0;
    virtual std::vector<InputNodeRecord> InputNodes() = 0;
    // The raw descriptors of a USB device (sysfs "descriptors"); empty when unreadable.
    virtual std::vector<uint8_t> UsbDescriptors(const std::string& usbDevicePath) = 0;

    // As the system calls: -1 (MAP_FAILED for Mmap) with errno set on failure.
    virtual int Open(const std::string& path, int flags) = 0;
    virtual int Close(int fd) = 0;
    // A call interrupted by a signal is repeated.
    virtual int Ioctl(int fd, unsigned long request, void* argument) = 0;
    virtual void* Mmap(size_t length, int fd, off_t offset) = 0;
    virtual int Munmap(void* address, size_t length) = 0;
    virtual int Poll(pollfd* fds, nfds_t count, int timeoutMs) = 0;
    virtual ssize_t Read(int fd, void* buffer, size_t length) = 0;
    // A short rest after a failure, so that a failing device is not asked
    // again in a tight loop.
    virtual void Rest(int milliseconds) = 0;

    // udev and the kernel.
    static std::shared_ptr<V4l2System> Real();
};

// A descriptor of a V4l2System that closes itself.
class SystemFd {
public:
    SystemFd() = default;
    SystemFd(V4l2System* system, int fd) : system_(system), fd_(fd) {}
    ~SystemFd() { Reset(); }
    SystemFd(SystemFd&& other) noexcept : system_(other.system_), fd_(std::exchange(other.fd_, -1)) {}
    SystemFd& operator=(SystemFd&& other) noexcept
    {
        if (this != &other) {
            Reset();
            system_ = other.system_;
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    SystemFd(const SystemFd&) = delete;
    SystemFd& operator=(const SystemFd&) = delete;

    int Get() const { return fd_; }
    bool Valid() const { return fd_ >= 0; }
    void Reset()
    {
        if (fd_ >= 0)
            system_->Close(fd_);
        fd_ = -1;
    }

private:
    V4l2System* system_ = nullptr;
    int fd_ = -1;
};

}  // namespace velm::dvx::v4l2

#endif  // VELM_LIBSDK_LIBDVX_V4L2_V4L2SYSTEM_H
