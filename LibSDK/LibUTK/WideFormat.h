// printf for UTF-16 formats, producing UTF-8.
//
// Conversions: %s (also %ls, %ws) takes a const char16_t*, %hs and %S a
// const char* holding UTF-8 (a null pointer prints "(null)"); %c (also %lc)
// takes a char16_t, %hc and %C an 8-bit char; d i u o x X f F e E g G a A p
// with the flags - + space # 0, a width, a precision ('*' for either) and the
// lengths hh h l ll z j t L are handed to snprintf one at a time, so they
// print exactly as printf does. %% prints %. Widths and precisions count
// characters for the strings of either kind and never split a character.
// %n consumes its pointer and writes nothing; an unknown conversion, or one
// the format ends inside, is printed as written.
#ifndef VELM_LIBSDK_LIBUTK_WIDEFORMAT_H
#define VELM_LIBSDK_LIBUTK_WIDEFORMAT_H

#include <cstdarg>
#include <string>

namespace velm::utk {

class WideFormat {
public:
    static std::string Format(const char16_t* format, ...);
    static std::string FormatV(const char16_t* format, va_list args);
    // The same text, appended to out.
    static void AppendV(std::string& out, const char16_t* format, va_list args);
};

}  // namespace velm::utk

#endif  // VELM_LIBSDK_LIBUTK_WIDEFORMAT_H
