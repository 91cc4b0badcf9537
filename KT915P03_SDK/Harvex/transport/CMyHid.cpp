/*
 * Wraps the attached HidPort for one report at a time. WriteReport puts the report ID in front of
 * the data and writes a whole output report; ReadReport drops the ID and copies at most
 * kReportData bytes. Both choose the control or interrupt way from transferWay_ on every call.
 * Both pass port failures through Failure, which closes the port on any failure except a timeout
 * or a failed wait, so later calls return kNoDevice until a port is attached again.
 */
#include "transport/CMyHid.h"

#include "support/Codes.h"

#include <algorithm>
#include <cstring>

namespace velm::harvex {

int32_t CMyHid::Handle() const
{
    // With no port attached this gives 0, the same value the header names for a closed reader.
    return port_ ? port_->Descriptor() : 0;
}

void CMyHid::Attach(std::unique_ptr<HidPort> port)
{
    port_ = std::move(port);
    // The reader's reports: report ID 0 and 32 bytes each way.
    inputLength_ = kReportSize;
    // Every attach sets both lengths back to the reader's report size.
    outputLength_ = kReportSize;
}

void CMyHid::Close()
{
    port_.reset();
}

Way CMyHid::CurrentWay() const
{
    return transferWay_ == kInterruptWay ? Way::kInterrupt : Way::kControl;
}

int32_t CMyHid::Failure(PortStatus status)
{
    switch (status) {
    case PortStatus::kTimeout:
        return kTimeout;
    case PortStatus::kWaitFailed:
        return kWaitFailed;
    default:
        // Once closed, every later write or read returns kNoDevice until a new port is attached. A
        // timeout or failed wait leaves the port open for another try.
        Close();
        return kIoFailed;
    }
}

int32_t CMyHid::WriteReport(const uint8_t* data)
{
    if (!port_)
        return kNoDevice;
    // The bytes after the copied data stay zero, so a short frame tail goes out zero-filled.
    uint8_t report[kReportSize] = {kReportId};
    std::memcpy(report + 1, data, std::min(outputLength_ - 1, kReportData));
    PortResult result = port_->Write(report, outputLength_, CurrentWay(), kReportWaitMs);
    if (result.status != PortStatus::kOk)
        return Failure(result.status);
    return static_cast<int32_t>(result.count);
}

int32_t CMyHid::ReadReport(uint8_t* data)
{
    if (!port_)
        return kNoDevice;
    // The buffer is one byte larger than a report, so an over-long report shows up as result.count
    // > inputLength_ and is turned into 0.
    uint8_t report[kReportSize + 1] = {};
    PortResult result = port_->Read(report, sizeof(report), CurrentWay(), kReportWaitMs);
    if (result.status != PortStatus::kOk)
        return Failure(result.status);
    // An empty read counts as zero bytes, and returning here keeps result.count - 1 from wrapping
    // around.
    if (result.count == 0)
        return 0;
    size_t count = std::min(result.count - 1, kReportData);
    std::memcpy(data, report + 1, count);
    // A report longer than the reader's is not one of its reports.
    return result.count > inputLength_ ? 0 : static_cast<int32_t>(count);
}

void CMyHid::Flush()
{
    if (port_)
        port_->Flush();
}

}  // namespace velm::harvex
