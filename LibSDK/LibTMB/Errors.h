// LibTMB's codes for what is not its own failure, and its error texts.
#ifndef VELM_LIBSDK_LIBTMB_ERRORS_H
#define VELM_LIBSDK_LIBTMB_ERRORS_H

#include "common/ExportGuard.h"
#include "common/LibTMB.h"

namespace velm::tmb {

constexpr exports::CommonCodes kCodes{TMB_ERROR_EXCEPTION, TMB_ERROR_INVALID_HANDLE, TMB_ERROR_OUT_OF_MEMORY};

// Constant English text of a tmb_error code, null for any other code.
const char16_t* ErrorText(int32_t code) noexcept;

}  // namespace velm::tmb

#endif  // VELM_LIBSDK_LIBTMB_ERRORS_H
