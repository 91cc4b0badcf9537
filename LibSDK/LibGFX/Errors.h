// LibGFX's codes for what is not its own failure, and its error texts.
#ifndef VELM_LIBSDK_LIBGFX_ERRORS_H
#define VELM_LIBSDK_LIBGFX_ERRORS_H

#include "common/ExportGuard.h"
#include "common/LibGFX.h"

namespace velm::gfx {

constexpr exports::CommonCodes kCodes{GFX_ERROR_EXCEPTION, GFX_ERROR_INVALID_HANDLE, GFX_ERROR_OUT_OF_MEMORY};

// Constant English text of a code, null for an unknown code.
const char16_t* ErrorText(int32_t code) noexcept;

}  // namespace velm::gfx

#endif  // VELM_LIBSDK_LIBGFX_ERRORS_H
