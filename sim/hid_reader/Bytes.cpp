/*
 * Converts between byte vectors and hexadecimal text: FromHex reads pairs of digits and skips
 * spaces, Hex throws on text FromHex refuses, and ToHex writes lower-case pairs.
 */
#include "Bytes.h"

#include <stdexcept>

namespace velm::sim::hid {

namespace {
int Digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
}  // namespace

bool FromHex(const std::string& text, Bytes* bytes)
{
    // The output is cleared first and may hold a partial result when false is returned.
    bytes->clear();
    int high = -1;
    for (char c : text) {
        // Spaces may split a pair: "a b" gives 0xab.
        if (c == ' ')
            continue;
        int digit = Digit(c);
        if (digit < 0)
            return false;
        if (high < 0) {
            high = digit;
        } else {
            bytes->push_back(static_cast<uint8_t>(high << 4 | digit));
            high = -1;
        }
    }
    // An odd number of digits fails here, because "abc" leaves a high digit waiting.
    return high < 0;
}

Bytes Hex(const std::string& text)
{
    Bytes bytes;
    if (!FromHex(text, &bytes))
        throw std::invalid_argument("not hexadecimal: " + text);
    return bytes;
}

std::string ToHex(const Bytes& bytes)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    for (uint8_t b : bytes) {
        // The high nibble comes first: 0x3F gives "3f".
        text.push_back(kDigits[b >> 4]);
        text.push_back(kDigits[b & 0x0F]);
    }
    return text;
}

}  // namespace velm::sim::hid
