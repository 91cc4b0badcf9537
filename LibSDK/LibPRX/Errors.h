// LibPRX's codes for what is not its own failure, and its error texts.
#ifndef VELM_LIBSDK_LIBPRX_ERRORS_H
#define VELM_LIBSDK_LIBPRX_ERRORS_H

#include "common/ExportGuard.h"
#include "common/LibPRX.h"

namespace velm::prx {

constexpr exports::CommonCodes kCodes{PRX_ERROR_EXCEPTION, PRX_ERROR_INVALID_HANDLE, PRX_ERROR_OUT_OF_MEMORY};

// Constant English text of a code, null for an unknown code.
const char16_t* ErrorText(int32_t code) noexcept;

}  // namespace velm::prx

#endif  // VELM_LIBSDK_LIBPRX_ERRORS_H
