// One opened HID interface of the reader, moving whole reports (report ID
// first) either way the reader takes them:
//   control way     output reports set and input reports fetched by control
//                   transfers (SET_REPORT / GET_REPORT);
//   interrupt way   output reports written to and input reports read from
//                   the interrupt pipes.
// Two back-ends: the hidraw node of a real reader, and the socket that
// stands in for it under the folder named by `hid_root` (README.md). Every
// step above this interface is the same for both.
#ifndef VELM_KT915P03_SDK_HARVEX_TRANSPORT_HIDPORT_H
#define VELM_KT915P03_SDK_HARVEX_TRANSPORT_HIDPORT_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace velm::harvex {

enum class Way { kControl, kInterrupt };

enum class PortStatus {
    kOk,
    kTimeout,     // nothing moved within the time given
    kWaitFailed,  // waiting itself failed
    kGone,        // the device is unplugged or failed: it cannot be used again
};

struct PortResult {
    PortStatus status = PortStatus::kOk;
    size_t count = 0;  // bytes written or read, report ID included
};

class HidPort {
public:
    virtual ~HidPort() = default;

    virtual PortResult Write(const uint8_t* report, size_t size, Way way, int timeoutMs) = 0;
    virtual PortResult Read(uint8_t* report, size_t room, Way way, int timeoutMs) = 0;
    // Drops the input reports that came and were not read.
    virtual void Flush() = 0;
    // The descriptor: the reader handle's value.
    virtual int Descriptor() const = 0;
};

// Opens the node at `path`: a hidraw character device, or a socket standing
// in for one. Null with the reason when it cannot be opened.
std::unique_ptr<HidPort> OpenHidPort(const std::string& path, std::string* error);

}  // namespace velm::harvex

#endif  // VELM_KT915P03_SDK_HARVEX_TRANSPORT_HIDPORT_H
