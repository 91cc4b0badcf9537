// LibBCX's codes for what is not its own failure, and its error texts.
#ifndef VELM_LIBSDK_LIBBCX_ERRORS_H
#define VELM_LIBSDK_LIBBCX_ERRORS_H

#include "common/ExportGuard.h"
#include "common/LibBCX.h"

namespace velm::bcx {

constexpr exports::CommonCodes kCodes{BCX_ERROR_EXCEPTION, BCX_ERROR_INVALID_HANDLE, BCX_ERROR_OUT_OF_MEMORY};

// Constant English text of a code, null for an unknown code.
const char16_t* ErrorText(int32_t code) noexcept;

}  // namespace velm::bcx

#endif  // VELM_LIBSDK_LIBBCX_ERRORS_H
