// Base64 with the standard alphabet (RFC 4648, section 4) and '=' padding.
#ifndef VELM_LIBSDK_LIBUTK_BASE64_H
#define VELM_LIBSDK_LIBUTK_BASE64_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velm::utk {

class Base64 {
public:
    // Always padded to a multiple of four characters.
    static std::string Encode(const void* data, size_t size);

    // ASCII white space (space, tab, CR, LF) anywhere is skipped, so wrapped
    // text decodes. Padding may be left out when what remains is still a
    // whole number of bytes (2 or 3 characters in the last group); when
    // present it must complete the last group to four characters and only
    // white space may follow it. Unused low bits of the last character are
    // ignored. Anything else throws Error(UTK_ERROR_INVALID_BASE64).
    static std::vector<uint8_t> Decode(std::string_view text);

    // Length of Encode's text for size bytes; throws std::bad_alloc when it
    // would not fit in a size_t.
    static size_t EncodedLength(size_t size);
};

}  // namespace velm::utk

#endif  // VELM_LIBSDK_LIBUTK_BASE64_H
