/*
 * Four conversions that use no reader: decimal digits to packed BCD and back, and hexadecimal text
 * to bytes and back. AsciiToBcd and AsciiToHex check every digit before writing, so an error
 * leaves their output untouched. BcdToAscii can return kBadArgument after some digits are already
 * written.
 */
#include "convert/Conversions.h"

#include "support/Codes.h"
#include "common/HexDigit.h"

#include <cstring>

namespace velm::harvex {

namespace {
constexpr int32_t kMaxHexDigits = 4000;
}  // namespace

int32_t AsciiToBcd(const char* digits, int32_t count, uint8_t* output, int32_t size)
{
    // The output must hold (count + 1) / 2 bytes, so 5 digits need 3.
    if (digits == nullptr || count < 0 || output == nullptr || size < 0 || size < (count + 1) / 2)
        return kBadArgument;
    for (int32_t i = 0; i < count; ++i) {
        if (digits[i] < '0' || digits[i] > '9')
            return kBadArgument;
    }
    // Example: "12345" with size 4 gives 12 34 5F FF.
    std::memset(output, 0xFF, static_cast<size_t>(size));
    for (int32_t i = 0; i < count; i += 2) {
        uint8_t high = static_cast<uint8_t>(digits[i] - '0');
        uint8_t low = i + 1 < count ? static_cast<uint8_t>(digits[i + 1] - '0') : 0x0F;
        output[i / 2] = static_cast<uint8_t>(high << 4 | low);
    }
    return kOk;
}

int32_t BcdToAscii(const uint8_t* bytes, int32_t count, char* output, int32_t size)
{
    if (bytes == nullptr || count < 0 || output == nullptr || size < 0)
        return kBadArgument;
    int32_t written = 0;
    // A byte of F0 or above ends the digits without an error. Example: 12 3F F0 gives "123"
    // followed by zeros.
    for (int32_t i = 0; i < count && bytes[i] < 0xF0; ++i) {
        uint8_t high = bytes[i] >> 4;
        uint8_t low = bytes[i] & 0x0F;
        if (high > 9 || (low > 9 && low != 0x0F))
            return kBadArgument;
        // The size check counts the digits about to be written; a byte whose low half is F needs
        // room for only one.
        if (written + (low == 0x0F ? 1 : 2) > size)
            return kBadArgument;
        output[written++] = static_cast<char>('0' + high);
        if (low == 0x0F)
            break;
        output[written++] = static_cast<char>('0' + low);
    }
    // The remaining output is zeroed, which ends the text with a NUL only when written is less
    // than size.
    std::memset(output + written, 0, static_cast<size_t>(size - written));
    return kOk;
}

int32_t AsciiToHex(const char* text, int32_t count, uint8_t* output)
{
    // count must be even and from 2 to 4000. Example: "0aFF" gives 0A FF and returns 2.
    if (text == nullptr || count <= 0 || count % 2 != 0 || count > kMaxHexDigits || output == nullptr)
        return kBadArgument;
    for (int32_t i = 0; i < count; ++i) {
        if (HexDigitValue(text[i]) < 0)
            return kBadArgument;
    }
    for (int32_t i = 0; i < count; i += 2)
        output[i / 2] = static_cast<uint8_t>(HexDigitValue(text[i]) << 4 | HexDigitValue(text[i + 1]));
    return count / 2;
}

int32_t HexToAscii(const uint8_t* bytes, int32_t count, int32_t upperCase, char* output)
{
    // The cap on count keeps 2 x count + 1 within int32_t.
    if (bytes == nullptr || count <= 0 || upperCase < 0 || upperCase > 1 || output == nullptr ||
        count > (INT32_MAX - 1) / 2)
        return kBadArgument;
    const char* digits = upperCase == 1 ? "0123456789ABCDEF" : "0123456789abcdef";
    for (int32_t i = 0; i < count; ++i) {
        output[2 * i] = digits[bytes[i] >> 4];
        output[2 * i + 1] = digits[bytes[i] & 0x0F];
    }
    // The output must hold 2 x count + 1 characters.
    output[2 * count] = '\0';
    return 2 * count + 1;
}

}  // namespace velm::harvex
