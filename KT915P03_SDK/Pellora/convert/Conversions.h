// Pellora's conversions between digit text, BCD, bytes and hexadecimal
// text, with the codes its callers have always been given:
//   -11 null input, -12 bad count, -13 null output (hex_to_ascii: case
//   above 1), -14 negative size (hex_to_ascii: null output), -101 a
//   character or half that is not a digit, -102 output too small.
#ifndef VELM_KT915P03_SDK_PELLORA_CONVERT_CONVERSIONS_H
#define VELM_KT915P03_SDK_PELLORA_CONVERT_CONVERSIONS_H

#include <cstdint>

namespace velm::pellora {

constexpr int32_t kMaxHexBytes = 200;  // what ascii_to_hex converts at most

int32_t AsciiToBcd(const char* digits, int32_t count, uint8_t* output, int32_t size);
int32_t BcdToAscii(const uint8_t* bytes, int32_t count, char* output, int32_t size);
// The byte count, or a code.
int32_t AsciiToHex(const char* text, int32_t count, uint8_t* output);
// 2 * count + 1, or a code; upperCase 0 or 1.
int32_t HexToAscii(const uint8_t* bytes, int32_t count, int32_t upperCase, char* output);

}  // namespace velm::pellora

#endif  // VELM_KT915P03_SDK_PELLORA_CONVERT_CONVERSIONS_H
