// The PIN pad instance behind PIN_Create: a started instance opens the pad
// for one entry at a time (PadEntry).
#ifndef VELM_LIBSDK_LIBPIN_PINPAD_H
#define VELM_LIBSDK_LIBPIN_PINPAD_H

#include <memory>
#include <mutex>

#include "PadEntry.h"
#include "common/LibPIN.h"
#include "common/LibUTK.h"

namespace velm::pin {

class PinPad {
public:
    PinPad() = default;
    ~PinPad();
    PinPad(const PinPad&) = delete;
    PinPad& operator=(const PinPad&) = delete;

    // Fails with PIN_ERROR_ALREADY_STARTED on a started instance.
    void Startup(UTK_LOG log);
    // Closes the pad; does nothing on an instance that is not started.
    void Cleanup() noexcept;

    // The codes of PIN_OpenDevice and PIN_CloseDevice.
    int32_t OpenDevice(uint32_t mask, PIN_KEY_CALLBACK callback, void* user);
    int32_t CloseDevice();

private:
    std::mutex mutex_;
    bool started_ = false;
    UTK_LOG log_ = nullptr;
    std::unique_ptr<PadEntry> entry_;
};

}  // namespace velm::pin

#endif  // VELM_LIBSDK_LIBPIN_PINPAD_H
