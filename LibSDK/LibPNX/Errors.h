// LibPNX's codes for what is not its own failure, and its error texts.
#ifndef VELM_LIBSDK_LIBPNX_ERRORS_H
#define VELM_LIBSDK_LIBPNX_ERRORS_H

#include "common/ExportGuard.h"
#include "common/LibPNX.h"

namespace velm::pnx {

constexpr exports::CommonCodes kCodes{PNX_ERROR_EXCEPTION, PNX_ERROR_INVALID_HANDLE, PNX_ERROR_OUT_OF_MEMORY};

// Constant English text of a pnx_error code, null for any other code.
const char16_t* ErrorText(int32_t code) noexcept;

}  // namespace velm::pnx

#endif  // VELM_LIBSDK_LIBPNX_ERRORS_H
