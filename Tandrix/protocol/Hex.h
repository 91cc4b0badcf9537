// Hexadecimal text, the form every frame body takes on the wire.
#ifndef VELM_TANDRIX_PROTOCOL_HEX_H
#define VELM_TANDRIX_PROTOCOL_HEX_H

#include "common/HexDigit.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velm::tandrix {

using velm::HexDigitValue;
bool IsHexText(std::string_view text);
// Pairs of digits to bytes; false (out untouched) for odd length or a non-digit.
bool DecodeHex(std::string_view text, std::vector<uint8_t>* out);
// Upper-case digits.
std::string EncodeHex(const uint8_t* data, size_t size);
// 1 to 8 digits to a number; false for anything else.
bool ParseHexNumber(std::string_view digits, uint32_t* value);

}  // namespace velm::tandrix

#endif  // VELM_TANDRIX_PROTOCOL_HEX_H
