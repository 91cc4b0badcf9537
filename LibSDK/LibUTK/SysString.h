// Automation strings: UTF-16, zero-terminated, with their length in bytes
// stored as a uint32_t in the four bytes before the first character, so
// embedded zeros survive and the length costs nothing to read.
#ifndef VELM_LIBSDK_LIBUTK_SYSSTRING_H
#define VELM_LIBSDK_LIBUTK_SYSSTRING_H

#include <cstdint>

namespace velm::utk {

class SysString {
public:
    // Copies `length` units of text (zeros included); null when the length
    // does not fit the prefix or memory runs out.
    static char16_t* Allocate(const char16_t* text, uint32_t length);
    static uint32_t Length(const char16_t* text);
    static void Free(char16_t* text);
};

}  // namespace velm::utk

#endif  // VELM_LIBSDK_LIBUTK_SYSSTRING_H
