// The socket that stands in for a reader's hidraw node under the folder
// `hid_root` names (README.md, "The seam"). Every message starts with one
// kind byte:
//   from here     'S' + report   output report by control transfer
//                 'W' + report   output report on the interrupt pipe
//                 'G'            fetch an input report by control transfer
//   from device   'G' + report   the input report fetched
//                 'R' + report   an input report on the interrupt pipe
// Interrupt reports that come while a fetch is awaited are kept, as the
// kernel keeps them for a hidraw reader, up to the same 64.
#ifndef VELM_KT915P03_SDK_HARVEX_TRANSPORT_SEAMPORT_H
#define VELM_KT915P03_SDK_HARVEX_TRANSPORT_SEAMPORT_H

#include "transport/HidPort.h"

#include <deque>
#include <vector>

namespace velm::harvex::seam {
constexpr uint8_t kSetOutput = 'S';
constexpr uint8_t kWriteOutput = 'W';
constexpr uint8_t kGetInput = 'G';
constexpr uint8_t kInterruptInput = 'R';
}  // namespace velm::harvex::seam

namespace velm::harvex {

class SeamPort : public HidPort {
public:
    explicit SeamPort(int fd) : fd_(fd) {}
    ~SeamPort() override;

    PortResult Write(const uint8_t* report, size_t size, Way way, int timeoutMs) override;
    PortResult Read(uint8_t* report, size_t room, Way way, int timeoutMs) override;
    void Flush() override;
    int Descriptor() const override { return fd_; }

private:
    using Message = std::vector<uint8_t>;
    // Waits for a message of `kind`, keeping interrupt reports met on the way.
    PortResult Await(uint8_t kind, uint8_t* report, size_t room, int timeoutMs);
    static PortResult Deliver(const Message& message, uint8_t* report, size_t room);
    void Keep(Message message);

    int fd_;
    std::deque<Message> kept_;
};

}  // namespace velm::harvex

#endif  // VELM_KT915P03_SDK_HARVEX_TRANSPORT_SEAMPORT_H
