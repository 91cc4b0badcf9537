// Text conversions between UTF-8, UTF-16 (char16_t) and code page 936.
//
// UTF-8 and UTF-16 are converted here by hand so that invalid input is
// treated the same way everywhere: an ill-formed UTF-8 sequence becomes one
// U+FFFD per maximal subpart (the Unicode recommended practice), and a lone
// surrogate in UTF-16 becomes U+FFFD. "ANSI", the 8-bit text of file paths
// and system messages, is UTF-8 on Linux.
#ifndef VELM_LIBSDK_LIBUTK_TEXTCONVERSION_H
#define VELM_LIBSDK_LIBUTK_TEXTCONVERSION_H

#include <string>
#include <string_view>

namespace velm::utk {

class TextConversion {
public:
    static constexpr char16_t kReplacement = 0xFFFD;

    static std::u16string Utf8ToUtf16(std::string_view text);
    static std::string Utf16ToUtf8(std::u16string_view text);

    static std::u16string AnsiToUtf16(std::string_view text) { return Utf8ToUtf16(text); }
    static std::string Utf16ToAnsi(std::u16string_view text) { return Utf16ToUtf8(text); }

    // Code page 936 through iconv "CP936". A byte pair CP936 refuses is tried
    // as GB18030, which knows a few more two-byte forms; anything else that
    // cannot be read becomes U+FFFD, one byte at a time.
    static std::u16string GbkToUtf16(std::string_view text);
    // A character CP936 cannot spell is written in its two-byte GB18030 form
    // when there is one, else as '?'. Lone surrogates also become '?'.
    // Throws Error(UTK_ERROR_CONVERSION) when iconv lacks the code pages.
    static std::string Utf16ToGbk(std::u16string_view text);

    static void AppendUtf8(std::string& out, char32_t codePoint);
    // Utf16ToUtf8, appended to out.
    static void AppendUtf16AsUtf8(std::string& out, std::u16string_view text);
    // Appends UTF-8 text as Utf16ToUtf8(Utf8ToUtf16(text)) would: unchanged
    // when it is well formed, with U+FFFD for each ill-formed part.
    static void AppendCleanUtf8(std::string& out, std::string_view text);
};

}  // namespace velm::utk

#endif  // VELM_LIBSDK_LIBUTK_TEXTCONVERSION_H
