/*
 * Converts between hexadecimal text and bytes, all through HexDigitValue, whose negative result
 * marks a non-digit. DecodeHex and ParseHexNumber check the whole text with IsHexText before
 * writing, so on failure their output stays as it was.
 */
#include "protocol/Hex.h"

namespace velm::tandrix {

bool IsHexText(std::string_view text)
{
    // Empty text passes, since no character fails.
    for (char c : text)
        if (HexDigitValue(c) < 0)
            return false;
    return true;
}

bool DecodeHex(std::string_view text, std::vector<uint8_t>* out)
{
    if (text.size() % 2 != 0 || !IsHexText(text))
        return false;
    out->clear();
    out->reserve(text.size() / 2);
    for (size_t i = 0; i < text.size(); i += 2)
        out->push_back(static_cast<uint8_t>(HexDigitValue(text[i]) * 16 + HexDigitValue(text[i + 1])));
    return true;
}

std::string EncodeHex(const uint8_t* data, size_t size)
{
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(size * 2);
    for (size_t i = 0; i < size; ++i) {
        text.push_back(kDigits[data[i] >> 4]);
        text.push_back(kDigits[data[i] & 15]);
    }
    return text;
}

bool ParseHexNumber(std::string_view digits, uint32_t* value)
{
    // Eight digits at most keep the number within 32 bits: "FFFFFFFF" is 4294967295.
    if (digits.empty() || digits.size() > 8 || !IsHexText(digits))
        return false;
    uint32_t number = 0;
    for (char c : digits)
        number = number * 16 + static_cast<uint32_t>(HexDigitValue(c));
    *value = number;
    return true;
}

}  // namespace velm::tandrix
