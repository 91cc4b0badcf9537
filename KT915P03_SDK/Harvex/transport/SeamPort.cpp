/*
 * Speaks the seam protocol over a packet socket. Each write becomes one kind-prefixed message, a
 * control read sends a fetch and waits for its answer, and an interrupt read takes a kept report
 * first. kept_ is shared by Await, Read and Flush: it holds interrupt reports that came while a
 * fetch was awaited, and the oldest is dropped past 64.
 */
#include "transport/SeamPort.h"

#include "platform/Deadline.h"
#include "platform/SeqPacket.h"

#include <algorithm>
#include <cstring>
#include <unistd.h>

namespace velm::harvex {

namespace {
constexpr size_t kKeptReports = 64;
// Room for a kind byte and a report, and for a longer message to be seen
// as too long rather than cut.
constexpr size_t kMessageRoom = 1 + 64;

// Timeouts and wait errors map straight over; every other result makes the port kGone.
PortResult FromPacket(platform::PacketResult result)
{
    switch (result) {
    case platform::PacketResult::kTimeout:
        return {PortStatus::kTimeout, 0};
    case platform::PacketResult::kError:
        return {PortStatus::kWaitFailed, 0};
    default:
        return {PortStatus::kGone, 0};
    }
}
}  // namespace

SeamPort::~SeamPort()
{
    close(fd_);
}

// The timeout is unused: one send either goes or fails. The count returned is the report's size,
// without the message's extra kind byte.
PortResult SeamPort::Write(const uint8_t* report, size_t size, Way way, int)
{
    Message message(1 + size);
    message[0] = way == Way::kControl ? seam::kSetOutput : seam::kWriteOutput;
    std::memcpy(message.data() + 1, report, size);
    if (!platform::SendPacket(fd_, message.data(), message.size()))
        return {PortStatus::kGone, 0};
    return {PortStatus::kOk, size};
}

PortResult SeamPort::Deliver(const Message& message, uint8_t* report, size_t room)
{
    // Drops the kind byte and cuts the report to room: a 34-byte message into a 16-byte room gives
    // min(33, 16) = 16.
    size_t count = std::min(message.size() - 1, room);
    std::memcpy(report, message.data() + 1, count);
    return {PortStatus::kOk, count};
}

void SeamPort::Keep(Message message)
{
    // When 64 are kept, the oldest report is dropped to make room.
    if (kept_.size() == kKeptReports)
        kept_.pop_front();
    kept_.push_back(std::move(message));
}

PortResult SeamPort::Await(uint8_t kind, uint8_t* report, size_t room, int timeoutMs)
{
    // One deadline covers the whole wait, so skipped messages do not restart the time.
    platform::Deadline deadline(static_cast<uint64_t>(timeoutMs));
    for (;;) {
        Message message(kMessageRoom);
        size_t size = 0;
        platform::PacketResult got =
            platform::ReceivePacket(fd_, message.data(), message.size(), &size, deadline.PollTimeout(-1));
        if (got == platform::PacketResult::kTooLong)
            return {PortStatus::kOk, 0};  // no report of the reader's size
        if (got != platform::PacketResult::kPacket)
            return FromPacket(got);
        message.resize(size);
        if (message[0] == kind)
            return Deliver(message, report, room);
        // Reached only while a fetch is awaited, since an awaited interrupt report is delivered
        // above.
        if (message[0] == seam::kInterruptInput)
            Keep(std::move(message));
        // A late answer to an earlier fetch, or a kind this side does not
        // know: not the report awaited.
    }
}

PortResult SeamPort::Read(uint8_t* report, size_t room, Way way, int timeoutMs)
{
    if (way == Way::kInterrupt) {
        if (!kept_.empty()) {
            Message message = std::move(kept_.front());
            kept_.pop_front();
            return Deliver(message, report, room);
        }
        return Await(seam::kInterruptInput, report, room, timeoutMs);
    }
    const uint8_t fetch = seam::kGetInput;
    if (!platform::SendPacket(fd_, &fetch, 1))
        return {PortStatus::kGone, 0};
    return Await(seam::kGetInput, report, room, timeoutMs);
}

void SeamPort::Flush()
{
    kept_.clear();
    Message message(kMessageRoom);
    size_t size = 0;
    for (size_t i = 0; i < kKeptReports; ++i) {
        if (platform::ReceivePacket(fd_, message.data(), message.size(), &size, 0) != platform::PacketResult::kPacket)
            break;
    }
}

}  // namespace velm::harvex
