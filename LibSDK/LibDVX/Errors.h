// Failures inside LibDVX travel as DvxFailure carrying the public code; the
// C shell turns them back into that code.
#ifndef VELM_LIBSDK_LIBDVX_ERRORS_H
#define VELM_LIBSDK_LIBDVX_ERRORS_H

#include "common/ExportGuard.h"
#include "common/LibDVX.h"

#include <cstdint>

namespace velm::dvx {

class DvxFailure : public exports::CodedFailure {
public:
    explicit DvxFailure(int32_t code) noexcept : CodedFailure(code) {}
    const char* what() const noexcept override { return "LibDVX failure"; }
};

[[noreturn]] inline void Fail(int32_t code)
{
    throw DvxFailure(code);
}

inline void FailUnless(bool condition, int32_t code)
{
    if (!condition)
        Fail(code);
}

// What the exports return for failures that are not LibDVX's own.
constexpr exports::CommonCodes kCommonCodes{DVX_ERROR_EXCEPTION, DVX_ERROR_INVALID_HANDLE, DVX_ERROR_OUT_OF_MEMORY};

// Constant English text of a code, null when the code is unknown.
const char16_t* ErrorText(int32_t code);

}  // namespace velm::dvx

#endif  // VELM_LIBSDK_LIBDVX_ERRORS_H
