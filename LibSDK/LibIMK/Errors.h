// Failures inside LibIMK travel as ImkFailure carrying the public code; the
// C shell turns them back into that code.
#ifndef VELM_LIBSDK_LIBIMK_ERRORS_H
#define VELM_LIBSDK_LIBIMK_ERRORS_H

#include "common/LibIMK.h"

#include <cstdint>
#include <exception>

namespace velm::imk {

class ImkFailure : public std::exception {
public:
    explicit ImkFailure(int32_t code) : code_(code) {}
    int32_t code() const { return code_; }
    const char* what() const noexcept override { return "LibIMK failure"; }

private:
    int32_t code_;
};

[[noreturn]] inline void fail(int32_t code)
{
    throw ImkFailure(code);
}

inline void failUnless(bool condition, int32_t code)
{
    if (!condition)
        fail(code);
}

// Constant English text of a code, null when the code is unknown.
const char16_t* errorText(int32_t code);

}  // namespace velm::imk

#endif  // VELM_LIBSDK_LIBIMK_ERRORS_H
