// LibREC's codes for what is not its own failure, and its error texts.
#ifndef VELM_LIBSDK_LIBREC_ERRORS_H
#define VELM_LIBSDK_LIBREC_ERRORS_H

#include "common/ExportGuard.h"
#include "common/LibREC.h"

namespace velm::rec {

constexpr exports::CommonCodes kCodes{REC_ERROR_EXCEPTION, REC_ERROR_INVALID_HANDLE, REC_ERROR_OUT_OF_MEMORY};

// Constant English text of a code, null for an unknown code.
const char16_t* ErrorText(int32_t code) noexcept;

}  // namespace velm::rec

#endif  // VELM_LIBSDK_LIBREC_ERRORS_H
