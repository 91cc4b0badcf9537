// LibFCX's codes for what is not its own failure, and its error texts.
#ifndef VELM_LIBSDK_LIBFCX_ERRORS_H
#define VELM_LIBSDK_LIBFCX_ERRORS_H

#include "common/ExportGuard.h"
#include "common/LibFCX.h"

namespace velm::fcx {

constexpr exports::CommonCodes kCodes{FCX_ERROR_EXCEPTION, FCX_ERROR_INVALID_HANDLE, FCX_ERROR_OUT_OF_MEMORY};

// Constant English text of an fcx_error code, null for any other code.
const char16_t* ErrorText(int32_t code) noexcept;

}  // namespace velm::fcx

#endif  // VELM_LIBSDK_LIBFCX_ERRORS_H
