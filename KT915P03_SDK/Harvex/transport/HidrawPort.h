// The hidraw node of a real reader. The reader's reports carry no report
// number (report ID 0): a read() of the node gives the 32 bytes without it,
// GET_REPORT gives them after it.
#ifndef VELM_KT915P03_SDK_HARVEX_TRANSPORT_HIDRAWPORT_H
#define VELM_KT915P03_SDK_HARVEX_TRANSPORT_HIDRAWPORT_H

#include "transport/HidPort.h"

namespace velm::harvex {

class HidrawPort : public HidPort {
public:
    explicit HidrawPort(int fd) : fd_(fd) {}
    ~HidrawPort() override;

    PortResult Write(const uint8_t* report, size_t size, Way way, int timeoutMs) override;
    PortResult Read(uint8_t* report, size_t room, Way way, int timeoutMs) override;
    void Flush() override;
    int Descriptor() const override { return fd_; }

private:
    int fd_;
};

}  // namespace velm::harvex

#endif  // VELM_KT915P03_SDK_HARVEX_TRANSPORT_HIDRAWPORT_H
