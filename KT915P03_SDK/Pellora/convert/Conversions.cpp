/*
 * Converts between digit text and packed BCD, and between bytes and hexadecimal text. Arguments
 * are checked in a fixed order, so each fault has its own code.
 */
#include "convert/Conversions.h"

#include "common/HexDigit.h"

#include <cstring>
#include <string>

namespace velm::pellora {

int32_t AsciiToBcd(const char* digits, int32_t count, uint8_t* output, int32_t size)
{
    if (digits == nullptr)
        return -11;
    if (count < 0)
        return -12;
    if (output == nullptr)
        return -13;
    if (size < 0)
        return -14;
    if (size < (count + 1) / 2)
        return -102;
    for (int32_t i = 0; i < count; ++i) {
        if (digits[i] < '0' || digits[i] > '9')
            return -101;
    }
    // The whole output is set to 0xFF before packing, and an odd count pads its last low half with
    // F: "123" into four bytes gives 12 3F FF FF.
    std::memset(output, 0xFF, static_cast<size_t>(size));
    for (int32_t i = 0; i < count; i += 2) {
        const uint8_t high = static_cast<uint8_t>(digits[i] - '0');
        const uint8_t low = i + 1 < count ? static_cast<uint8_t>(digits[i + 1] - '0') : 0x0F;
        output[i / 2] = static_cast<uint8_t>(high << 4 | low);
    }
    return 0;
}

int32_t BcdToAscii(const uint8_t* bytes, int32_t count, char* output, int32_t size)
{
    if (bytes == nullptr)
        return -11;
    if (count < 0)
        return -12;
    if (output == nullptr)
        return -13;
    if (size < 0)
        return -14;
    std::string digits;
    // Reading stops at a byte of F0 or above, or after a low half of F, so 12 3F gives "123".
    for (int32_t i = 0; i < count && bytes[i] < 0xF0; ++i) {
        const int high = bytes[i] >> 4;
        const int low = bytes[i] & 0x0F;
        if (high > 9 || (low > 9 && low != 0x0F))
            return -101;
        digits.push_back(static_cast<char>('0' + high));
        if (low == 0x0F)
            break;
        digits.push_back(static_cast<char>('0' + low));
    }
    if (static_cast<int32_t>(digits.size()) > size)
        return -102;
    // The output is zeroed first, and it gets no terminating zero when the digits fill it exactly.
    std::memset(output, 0, static_cast<size_t>(size));
    std::memcpy(output, digits.data(), digits.size());
    return 0;
}

int32_t AsciiToHex(const char* text, int32_t count, uint8_t* output)
{
    if (text == nullptr)
        return -11;
    // count must be even and at most 400 characters, two per byte.
    if (count <= 0 || count % 2 != 0 || count > 2 * kMaxHexBytes)
        return -12;
    if (output == nullptr)
        return -13;
    for (int32_t i = 0; i < count; i += 2) {
        const int high = HexDigitValue(text[i]);
        const int low = HexDigitValue(text[i + 1]);
        if (high < 0 || low < 0)
            return -101;
        output[i / 2] = static_cast<uint8_t>(high << 4 | low);
    }
    return count / 2;
}

int32_t HexToAscii(const uint8_t* bytes, int32_t count, int32_t upperCase, char* output)
{
    if (bytes == nullptr)
        return -11;
    if (count <= 0)
        return -12;
    if (upperCase < 0 || upperCase > 1)
        return -13;
    if (output == nullptr)
        return -14;
    const char* digits = upperCase == 1 ? "0123456789ABCDEF" : "0123456789abcdef";
    for (int32_t i = 0; i < count; ++i) {
        output[2 * i] = digits[bytes[i] >> 4];
        output[2 * i + 1] = digits[bytes[i] & 0x0F];
    }
    // The terminating zero is written as well, so the output must hold 2 * count + 1 characters.
    output[2 * count] = '\0';
    return 2 * count + 1;
}

}  // namespace velm::pellora
