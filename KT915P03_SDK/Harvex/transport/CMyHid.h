// The opened reader: its port, the report lengths, and the way reports
// travel (the transfer-way byte, 1 for the control way at first, 0 for the
// interrupt way once the probe has found that only it works). One report
// at a time, each waited for at most a second.
#ifndef VELM_KT915P03_SDK_HARVEX_TRANSPORT_CMYHID_H
#define VELM_KT915P03_SDK_HARVEX_TRANSPORT_CMYHID_H

#include "protocol/Frames.h"
#include "transport/HidPort.h"

#include <cstdint>
#include <memory>

namespace velm::harvex {

class CMyHid {
public:
    static constexpr int kReportWaitMs = 1000;
    static constexpr uint8_t kControlWay = 1;
    static constexpr uint8_t kInterruptWay = 0;

    bool IsOpen() const { return port_ != nullptr; }
    // The reader handle: the descriptor's value, 0 when closed.
    int32_t Handle() const;

    // Takes the opened port as the reader's; the previous one is closed.
    void Attach(std::unique_ptr<HidPort> port);
    void Close();

    uint8_t TransferWay() const { return transferWay_; }
    void SetTransferWay(uint8_t way) { transferWay_ = way; }

    // Writes one output report: the report ID and these kReportData bytes.
    // The bytes written (report ID included) or a code: kNoDevice,
    // kTimeout, kWaitFailed, or kIoFailed after closing a failed device.
    int32_t WriteReport(const uint8_t* data);
    // Reads one input report's bytes after the report ID into `data`
    // (room for kReportData): their number, or a code as for writing.
    int32_t ReadReport(uint8_t* data);
    // Drops input reports left from an earlier exchange.
    void Flush();

private:
    Way CurrentWay() const;
    int32_t Failure(PortStatus status);

    std::unique_ptr<HidPort> port_;
    size_t inputLength_ = kReportSize;
    size_t outputLength_ = kReportSize;
    uint8_t transferWay_ = kControlWay;
};

}  // namespace velm::harvex

#endif  // VELM_KT915P03_SDK_HARVEX_TRANSPORT_CMYHID_H
