// LibKAD's codes for what is not its own failure, and its error texts.
#ifndef VELM_LIBSDK_LIBKAD_ERRORS_H
#define VELM_LIBSDK_LIBKAD_ERRORS_H

#include "common/ExportGuard.h"
#include "common/LibKAD.h"

namespace velm::kad {

constexpr exports::CommonCodes kCodes{KAD_ERROR_EXCEPTION, KAD_ERROR_INVALID_HANDLE, KAD_ERROR_OUT_OF_MEMORY};

// Constant English text of a kad_error code, null for any other code.
const char16_t* ErrorText(int32_t code) noexcept;

}  // namespace velm::kad

#endif  // VELM_LIBSDK_LIBKAD_ERRORS_H
