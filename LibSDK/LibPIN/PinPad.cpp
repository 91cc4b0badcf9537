#include "PinPad.h"

#include "Errors.h"

namespace velm::pin {

PinPad::~PinPad()
{
    Cleanup();
}

void PinPad::Startup(UTK_LOG log)
{
    exports::FailUnless(!started_, PIN_ERROR_ALREADY_STARTED);
    log_ = log;
    started_ = true;
}

void PinPad::Cleanup() noexcept
{
    started_ = false;
    log_ = nullptr;
}

}  // namespace velm::pin
