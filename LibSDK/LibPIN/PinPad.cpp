/*
 * Guards one PIN instance with a mutex. Startup and Cleanup switch it between started and not, and
 * OpenDevice and CloseDevice create and reset the single PadEntry. Closing the pad is resetting
 * entry_.
 */
#include "PinPad.h"

#include "Errors.h"
#include "PadProtocol.h"

namespace velm::pin {

PinPad::~PinPad()
{
    Cleanup();
}

void PinPad::Startup(UTK_LOG log)
{
    std::lock_guard<std::mutex> lock(mutex_);
    exports::FailUnless(!started_, PIN_ERROR_ALREADY_STARTED);
    log_ = log;
    started_ = true;
}

void PinPad::Cleanup() noexcept
{
    std::lock_guard<std::mutex> lock(mutex_);
    // The entry goes before the log is dropped, while it still holds its own copy of that log.
    entry_.reset();
    started_ = false;
    log_ = nullptr;
}

int32_t PinPad::OpenDevice(uint32_t mask, PIN_KEY_CALLBACK callback, void* user)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (!started_)
        return PIN_ERROR_NOT_STARTED;
    if (callback == nullptr)
        return PIN_ERROR_INVALID_ARGUMENT;
    if (entry_)
        return PIN_ERROR_ALREADY_OPEN;
    const std::string path = PadDevicePath();
    if (path.empty()) {
        if (log_ != nullptr)
            UTK_Log_Print(log_, u"PIN::OpenDevice() error: VELM_PINPAD names neither a device path nor comN");
        return PIN_ERROR_OPEN;
    }
    auto entry = std::make_unique<PadEntry>(callback, user, log_);
    const int32_t result = entry->Open(path, OptionsOf(mask));
    // Only an entry that opened is kept; a failed one is destroyed here and entry_ stays empty, so
    // a later call may try again.
    if (result == PIN_OK)
        entry_ = std::move(entry);
    return result;
}

int32_t PinPad::CloseDevice()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (!entry_)
        return PIN_ERROR_NOT_OPEN;
    entry_.reset();
    return PIN_OK;
}

}  // namespace velm::pin
