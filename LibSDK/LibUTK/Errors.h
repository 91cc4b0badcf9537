// Result codes and their texts, and the exception that carries a code from
// the classes up to the C exports.
#ifndef VELM_LIBSDK_LIBUTK_ERRORS_H
#define VELM_LIBSDK_LIBUTK_ERRORS_H

#include <cstdint>
#include <stdexcept>

namespace velm::utk {

class Error : public std::runtime_error {
public:
    explicit Error(int32_t code);
    int32_t Code() const noexcept { return code_; }

private:
    int32_t code_;
};

// Constant English text of a LibUTK code, null for an unknown code.
const char16_t* ErrorText(int32_t code) noexcept;

// The same text in UTF-8 (for what()), "unknown error" for an unknown code.
const char* ErrorTextUtf8(int32_t code) noexcept;

}  // namespace velm::utk

#endif  // VELM_LIBSDK_LIBUTK_ERRORS_H
