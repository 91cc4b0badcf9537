// Base64 and the text decoders meet bytes from devices and web pages: no
// input may crash them, and what they accept must round-trip.
#include "Base64.h"
#include "Errors.h"
#include "TextConversion.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

using velm::utk::Base64;
using velm::utk::TextConversion;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    try {
        const std::vector<uint8_t> decoded = Base64::Decode(input);
        if (Base64::Decode(Base64::Encode(decoded.data(), decoded.size())) != decoded)
            std::abort();
    } catch (const velm::utk::Error&) {
    }

    // Whatever came in, UTF-16 made from it is well formed and survives a
    // round trip through UTF-8 unchanged.
    const std::u16string wide = TextConversion::Utf8ToUtf16(input);
    if (TextConversion::Utf8ToUtf16(TextConversion::Utf16ToUtf8(wide)) != wide)
        std::abort();
    const std::u16string units(reinterpret_cast<const char16_t*>(data), size / 2);
    const std::string narrow = TextConversion::Utf16ToUtf8(units);
    if (TextConversion::Utf16ToUtf8(TextConversion::Utf8ToUtf16(narrow)) != narrow)
        std::abort();

    const std::string zeroless(input.substr(0, input.find('\0')));
    const std::u16string fromGbk = TextConversion::GbkToUtf16(zeroless);
    (void)TextConversion::Utf16ToGbk(fromGbk);
    return 0;
}
