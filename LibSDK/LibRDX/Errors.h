// LibRDX's codes for what is not its own failure, and its error texts.
#ifndef VELM_LIBSDK_LIBRDX_ERRORS_H
#define VELM_LIBSDK_LIBRDX_ERRORS_H

#include "common/ExportGuard.h"
#include "common/LibRDX.h"

namespace velm::rdx {

constexpr exports::CommonCodes kCodes{OCR_ERROR_EXCEPTION, OCR_ERROR_INVALID_HANDLE, OCR_ERROR_OUT_OF_MEMORY};

// Constant English text of a code, null for an unknown code.
const char16_t* ErrorText(int32_t code) noexcept;

}  // namespace velm::rdx

#endif  // VELM_LIBSDK_LIBRDX_ERRORS_H
