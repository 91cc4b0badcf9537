// Harvex's own copies of the digit and hexadecimal conversions (the same
// rules as Pellora's): each returns its result, or kBadArgument for every
// error.
#ifndef VELM_KT915P03_SDK_HARVEX_CONVERT_CONVERSIONS_H
#define VELM_KT915P03_SDK_HARVEX_CONVERT_CONVERSIONS_H

#include <cstdint>

namespace velm::harvex {

// Decimal digits packed two a byte, high digit first, an odd count ending
// in F; the rest of the output FF. 0.
int32_t AsciiToBcd(const char* digits, int32_t count, uint8_t* output, int32_t size);
// Two digits a byte until a byte F0 or above, or a low half F; the rest of
// the output zeros. 0.
int32_t BcdToAscii(const uint8_t* bytes, int32_t count, char* output, int32_t size);
// Pairs of hexadecimal digits (either case) into bytes; at most 4000
// digits. The byte count.
int32_t AsciiToHex(const char* text, int32_t count, uint8_t* output);
// Two hexadecimal digits a byte (upperCase 0 or 1) and a NUL. 2 x count + 1.
int32_t HexToAscii(const uint8_t* bytes, int32_t count, int32_t upperCase, char* output);

}  // namespace velm::harvex

#endif  // VELM_KT915P03_SDK_HARVEX_CONVERT_CONVERSIONS_H
