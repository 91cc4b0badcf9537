// LibPIN's codes for what is not its own failure, and its error texts.
#ifndef VELM_LIBSDK_LIBPIN_ERRORS_H
#define VELM_LIBSDK_LIBPIN_ERRORS_H

#include "common/ExportGuard.h"
#include "common/LibPIN.h"

namespace velm::pin {

constexpr exports::CommonCodes kCodes{PIN_ERROR_EXCEPTION, PIN_ERROR_INVALID_HANDLE, PIN_ERROR_OUT_OF_MEMORY};

// Constant English text of a code, null for an unknown code.
const char16_t* ErrorText(int32_t code) noexcept;

}  // namespace velm::pin

#endif  // VELM_LIBSDK_LIBPIN_ERRORS_H
