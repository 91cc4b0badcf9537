// Code page 936, the 8-bit text of the card reader SDK's interfaces:
// iconv's "CP936" (GBK), and for a character it has no form for, the
// two-byte form GB18030 gives it, else '?'.
#ifndef VELM_LIBSDK_PLATFORM_CODEPAGE936_H
#define VELM_LIBSDK_PLATFORM_CODEPAGE936_H

#include <string>
#include <string_view>

namespace velm::platform {

// UTF-16 text in code page 936. Every UTF-16 unit gives at most two bytes
// (each surrogate gives '?': characters beyond the basic plane have only
// four-byte forms), so a field of n units never needs more than 2n bytes.
// A U+0000 gives a zero byte, as the code page spells it.
std::string ToCodePage936(std::u16string_view text);

}  // namespace velm::platform

#endif  // VELM_LIBSDK_PLATFORM_CODEPAGE936_H
