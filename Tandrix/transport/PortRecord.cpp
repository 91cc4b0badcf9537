#include "transport/PortRecord.h"

#include "platform/Clock.h"
#include "protocol/FrameCodec.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace velm::tandrix {

int32_t PortRecord::Open(int32_t number, int32_t baudRate, int* error)
{
    if (port_.IsOpen()) {
        if (error != nullptr)
            *error = EBUSY;
        return -1;
    }
    baudRate_ = baudRate;
    int result = port_.Open(SerialPort::PathOf(number), baudRate);
    if (error != nullptr)
        *error = result;
    return result == 0 ? port_.Descriptor() : -1;
}

void PortRecord::Close()
{
    port_.Close();
}

bool PortRecord::Send(const uint8_t* data, size_t size)
{
    if (!port_.IsOpen())
        return false;
    port_.DiscardInput();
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
    std::memset(buffer, 0, room);
    uint64_t deadline = platform::MonotonicMs() + static_cast<uint64_t>(std::max(timeoutMs_, 0));
    size_t count = 0;
    for (;;) {
        uint64_t now = platform::MonotonicMs();
        int wait = now >= deadline ? 0 : static_cast<int>(std::min<uint64_t>(deadline - now, kReadStepMs));
        ssize_t n = port_.Read(buffer + count, room - count, wait);
        if (n < 0)
            break;
        count += static_cast<size_t>(n);
        size_t announced = AnnouncedFrameSize(buffer, count);
        if (announced != 0 && count >= announced)
            break;
        if (count == room || platform::MonotonicMs() >= deadline)
            break;
    }
    port_.DiscardInput();
    return static_cast<long>(count);
}

std::string PortRecord::Receive(size_t room)
{
    std::string received(room, '\0');
    long count = Receive(reinterpret_cast<uint8_t*>(received.data()), room);
    received.resize(count > 0 ? static_cast<size_t>(count) : 0);
    return received;
}

}  // namespace velm::tandrix
