/*
 * Holds the serial line for one numbered port and logs what happens to it. Open turns the number
 * into a device path, refuses while the line is already open and notes success or the reason for
 * failure. Send first drops any unread input, then writes within a time budget that grows with the
 * size. Receive reads in steps until the frame's announced size has arrived, the room is full, the
 * time-out passes or the line hangs up. The number and path that Open records also label Receive's
 * hang-up note.
 */
#include "transport/PortRecord.h"

#include "common/LibUTK.h"
#include "platform/Clock.h"
#include "platform/ComPort.h"
#include "protocol/FrameCodec.h"
#include "support/DiagnosticLog.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

namespace velm::tandrix {

void PortRecord::Note(const std::string& text) const
{
    if (log_ == nullptr)
        return;
    // Paths are UTF-8; the log is UTF-16.
    std::unique_ptr<char16_t, void (*)(void*)> wide(UTK_UTF8_To_UNICODE(text.c_str()), UTK_Free);
    // When the conversion fails, the note is dropped rather than written half.
    if (wide)
        log_->Write(std::u16string(wide.get()) + u"\r\n");
}

// Returns the line's descriptor or -1. *error gets EBUSY when the line is already open, otherwise
// the open's result, which is 0 on success.
int32_t PortRecord::Open(int32_t number, int32_t baudRate, int* error)
{
    if (port_.IsOpen()) {
        if (error != nullptr)
            *error = EBUSY;
        return -1;
    }
    baudRate_ = baudRate;
    number_ = number;
    path_ = platform::SerialPort::PathOf(number);
    int result = port_.Open(path_, baudRate);
    if (error != nullptr)
        *error = result;
    // The label reads like "COM9 (/dev/...)", which is how the log names the line in both the
    // success and the failure entries.
    const std::string port = "COM" + std::to_string(number) + " (" + path_ + ")";
    if (result != 0) {
        Note(port + ": " + platform::ComPortProblem(result));
        return -1;
    }
    Note(port + ": open at " + std::to_string(baudRate) + " baud");
    return port_.Descriptor();
}

void PortRecord::Close()
{
    port_.Close();
}

bool PortRecord::Send(const uint8_t* data, size_t size)
{
    if (!port_.IsOpen())
        return false;
    // Leftover bytes from an earlier answer are dropped here so they cannot be read as the answer
    // to this command.
    port_.DiscardInput();
    // The size is capped at 1 << 20 bytes before it is multiplied, so the budget stays bounded for
    // any size.
    int timeout = kWriteConstantMs + static_cast<int>(std::min<size_t>(size, 1u << 20)) * kWriteMsPerByte;
    if (port_.Write(data, size, timeout))
        return true;
    // What a failed write left behind must not reach the reader later.
    port_.DiscardOutput();
    return false;
}

long PortRecord::Receive(uint8_t* buffer, size_t room)
{
    if (!port_.IsOpen())
        return -1;
    // The whole room is zeroed, so every byte past the count returned reads as zero.
    std::memset(buffer, 0, room);
    // A negative time-out counts as zero: there is one read with no wait, and then the deadline
    // ends the loop.
    uint64_t deadline = platform::MonotonicMs() + static_cast<uint64_t>(std::max(timeoutMs_, 0));
    size_t count = 0;
    for (;;) {
        uint64_t now = platform::MonotonicMs();
        int wait = now >= deadline ? 0 : static_cast<int>(std::min<uint64_t>(deadline - now, kReadStepMs));
        ssize_t n = port_.Read(buffer + count, room - count, wait);
        if (n < 0) {
            // Unplugged, or the reader lost its power: whatever came is all
            // there is, and the line will not come back under this name.
            Note("COM" + std::to_string(number_) + " (" + path_ + "): the line hung up after " + std::to_string(count) +
                 " bytes of an answer");
            break;
        }
        count += static_cast<size_t>(n);
        // Zero means the header has not yet shown a size; once it has, the loop stops as soon as
        // that many bytes are in.
        size_t announced = AnnouncedFrameSize(buffer, count);
        if (announced != 0 && count >= announced)
            break;
        if (count == room || platform::MonotonicMs() >= deadline)
            break;
    }
    // Any bytes that arrive after the frame are discarded so that they cannot start the next
    // answer.
    port_.DiscardInput();
    return static_cast<long>(count);
}

std::string PortRecord::Receive(size_t room)
{
    std::string received(room, '\0');
    long count = Receive(reinterpret_cast<uint8_t*>(received.data()), room);
    // A closed line returns -1, which gives an empty string here, just as a receive that got
    // nothing does.
    received.resize(count > 0 ? static_cast<size_t>(count) : 0);
    return received;
}

}  // namespace velm::tandrix
