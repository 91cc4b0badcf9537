// The PIN pad instance behind PIN_Create. The pad itself is opened and
// closed by the caller's commands; a started instance is what they need.
#ifndef VELM_LIBSDK_LIBPIN_PINPAD_H
#define VELM_LIBSDK_LIBPIN_PINPAD_H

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
    // Does nothing on an instance that is not started.
    void Cleanup() noexcept;

private:
    bool started_ = false;
    UTK_LOG log_ = nullptr;
};

}  // namespace velm::pin

#endif  // VELM_LIBSDK_LIBPIN_PINPAD_H
