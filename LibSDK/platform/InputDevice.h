// An input device node (evdev): the key and other events of one keyboard,
// reader or button box, as the kernel reports them. A socket at the node's
// path stands in for the device in tests and simulators: it is connected
// as SOCK_SEQPACKET, and each message carries whole input_event records,
// exactly as a read() of the node returns them.
#ifndef VELM_LIBSDK_PLATFORM_INPUTDEVICE_H
#define VELM_LIBSDK_PLATFORM_INPUTDEVICE_H

#include <linux/input.h>

#include <string>
#include <vector>

namespace velm::platform {

class InputDevice {
public:
    InputDevice() = default;
    ~InputDevice();  // closes (and so releases a grab)
    InputDevice(InputDevice&& other) noexcept;
    InputDevice& operator=(InputDevice&& other) noexcept;
    InputDevice(const InputDevice&) = delete;
    InputDevice& operator=(const InputDevice&) = delete;

    // Opens the node for reading. grab: take the device for this reader
    // alone (EVIOCGRAB), so that its events reach no other program, the
    // desktop included, while it is open; a node that cannot be grabbed is
    // not opened. False with the reason.
    bool Open(const std::string& path, bool grab, std::string* error);
    void Close();
    bool IsOpen() const { return fd_ >= 0; }
    int Fd() const { return fd_; }

    enum class ReadResult { kEvents, kNothing, kGone };
    // Appends the records waiting now, without blocking. kGone when the
    // device was unplugged (or the socket's peer left).
    ReadResult Read(std::vector<input_event>* events);

private:
    int fd_ = -1;
};

// Waits at most timeoutMs (negative: no limit) until one of the devices has
// something to read: its index, or -1 when the time passed or poll failed.
int WaitForInput(const std::vector<InputDevice*>& devices, int timeoutMs);

}  // namespace velm::platform

#endif  // VELM_LIBSDK_PLATFORM_INPUTDEVICE_H
