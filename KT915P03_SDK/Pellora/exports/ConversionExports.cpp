// Pellora's conversions as C exports (the facade forwards its kt_al_ here).
#include "KT915P03_SDK.h"
#include "convert/Conversions.h"

namespace convert = velm::pellora;

extern "C" {

// Each export here passes its arguments unchanged to the velm::pellora conversion of the same kind
// and returns that function's result as is, so buffer sizes, the meaning of the counts and the
// error codes are those of the conversions.
KT_API int32_t kt_al_ascii_to_bcd(const char* digits, int32_t count, uint8_t* output, int32_t size)
{
    return convert::AsciiToBcd(digits, count, output, size);
}

KT_API int32_t kt_al_bcd_to_ascii(const uint8_t* bytes, int32_t count, char* output, int32_t size)
{
    return convert::BcdToAscii(bytes, count, output, size);
}

KT_API int32_t kt_al_ascii_to_hex(const char* text, int32_t count, uint8_t* output)
{
    return convert::AsciiToHex(text, count, output);
}

// upperCase is passed on as an int32_t flag, not converted to bool here.
KT_API int32_t kt_al_hex_to_ascii(const uint8_t* bytes, int32_t count, int32_t upperCase, char* output)
{
    return convert::HexToAscii(bytes, count, upperCase, output);
}

}  // extern "C"
