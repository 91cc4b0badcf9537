// Port, raw transfer and time-out exports.
#include "Tandrix.h"
#include "exports/Driver.h"
#include "exports/ExportShell.h"

#include <cerrno>

using namespace velm::tandrix;

extern "C" int32_t MultiReader_OpenPort(int32_t port, int32_t baudRate)
{
    // The reason of a failure goes back in errno, as the system error code
    // does there, so that the caller can say which device was missing.
    int error = EIO;
    // Open reports its reason through `error`. The EIO preset covers a step that sets nothing, and
    // below a 0 also becomes EIO, so errno is never left 0 on failure.
    const int32_t result = Guarded(kOpenFailed, [&] { return Driver::Instance().Port().Open(port, baudRate, &error); });
    // Only a negative result writes errno; on success errno stays as the call left it.
    if (result < 0)
        errno = error != 0 ? error : EIO;
    return result;
}

extern "C" int32_t MultiReader_ClosePort(void)
{
    // Closing always reports kOk (144) when the step completes.
    return Guarded(kOk, [] {
        Driver::Instance().Close();
        return kOk;
    });
}

extern "C" int32_t MultiReader_SendCmd(const uint8_t* data, int32_t length)
{
    return Guarded(kTransferFailed, [&]() -> int32_t {
        PortRecord& port = Driver::Instance().Port();
        // A null pointer or negative length gives kBadPointer (80); a length of 0 still goes on to
        // Send.
        if (data == nullptr || length < 0)
            return kBadPointer;
        return port.Send(data, static_cast<size_t>(length)) ? kOk : kTransferFailed;
    });
}

extern "C" int32_t MultiReader_RecvData(uint8_t* buffer, int32_t* length)
{
    return Guarded(kTransferFailed, [&]() -> int32_t {
        PortRecord& port = Driver::Instance().Port();
        if (buffer == nullptr || length == nullptr)
            return kBadPointer;
        // *length is in and out: the room on entry, the bytes received on success.
        if (*length <= 0)
            return kTransferFailed;
        // The room is capped at PortRecord::kBufferSize whatever the caller offers.
        size_t room = std::min<size_t>(static_cast<size_t>(*length), PortRecord::kBufferSize);
        long received = port.Receive(buffer, room);
        // Nothing received, or an error, gives kTransferFailed with *length unchanged.
        if (received <= 0)
            return kTransferFailed;
        *length = static_cast<int32_t>(received);
        return kOk;
    });
}

extern "C" int32_t MultiReader_SetTimeout(int32_t milliseconds)
{
    return Guarded(kBadPointer, [&] {
        Driver::Instance().Port().SetTimeoutMs(milliseconds);
        return kOk;
    });
}

extern "C" int32_t MultiReader_GetTimeout(int32_t* milliseconds)
{
    return Guarded(kBadPointer, [&]() -> int32_t {
        PortRecord& port = Driver::Instance().Port();
        if (milliseconds == nullptr)
            return kBadPointer;
        *milliseconds = port.TimeoutMs();
        return kOk;
    });
}
