// Harvex's copies of the conversions.
#include "KT915P03_SDK.h"
#include "convert/Conversions.h"

using namespace velm::harvex;

// Each export passes its arguments unchanged to the matching Harvex conversion and returns that
// function's result, so the checks and return values are those of that function.
extern "C" KT_API int32_t kt_al_ascii_to_bcd(const char* digits, int32_t count, uint8_t* output, int32_t size)
{
    return AsciiToBcd(digits, count, output, size);
}

extern "C" KT_API int32_t kt_al_bcd_to_ascii(const uint8_t* bytes, int32_t count, char* output, int32_t size)
{
    return BcdToAscii(bytes, count, output, size);
}

extern "C" KT_API int32_t kt_al_ascii_to_hex(const char* text, int32_t count, uint8_t* output)
{
    return AsciiToHex(text, count, output);
}

extern "C" KT_API int32_t kt_al_hex_to_ascii(const uint8_t* bytes, int32_t count, int32_t upperCase, char* output)
{
    return HexToAscii(bytes, count, upperCase, output);
}
