// UTF-8 to UTF-16 for the writers (a broken sequence becomes U+FFFD).
#ifndef VELM_OUTSIDE_OCRENGINE_UTF_H
#define VELM_OUTSIDE_OCRENGINE_UTF_H

#include <string>

namespace velm::ocr_engine {

inline std::u16string Utf16FromUtf8(const std::string& text)
{
    std::u16string out;
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    size_t i = 0;
    // Each pass decodes one sequence: the lead byte gives the count of continuation bytes (0 to
    // 3).
    while (i < n) {
        const unsigned char lead = s[i];
        const int extra = lead < 0x80 ? 0 : (lead >> 5) == 6 ? 1 : (lead >> 4) == 14 ? 2 : (lead >> 3) == 30 ? 3 : -1;
        if (extra < 0 || i + extra >= n + (extra == 0 ? 1 : 0) || (extra > 0 && i + extra > n - 1)) {
            out += u'\uFFFD';
            ++i;
            continue;
        }
        // The lead byte keeps only its payload bits, e.g. 0x1F for a two-byte lead, and each
        // continuation byte adds six more.
        char32_t c = extra == 0 ? lead : lead & (0x3F >> extra);
        for (int k = 1; k <= extra; ++k)
            c = (c << 6) | (s[i + k] & 0x3F);
        i += extra + 1;
        // Code points above the 16-bit range become a surrogate pair: U+1F600 minus 0x10000 gives
        // 0xF600, which yields 0xD83D and 0xDE00.
        if (c >= 0x10000) {
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    return out;
}

}  // namespace velm::ocr_engine

#endif  // VELM_OUTSIDE_OCRENGINE_UTF_H
