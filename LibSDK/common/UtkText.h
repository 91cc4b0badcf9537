// std::string and std::u16string over LibUTK's UTF-8 / UTF-16 conversions,
// for C++ code that holds texts in strings rather than LibUTK blocks. A null
// text, or a conversion LibUTK cannot make, gives an empty string; callers
// for whom that must be an error convert through LibUTK themselves.
#ifndef VELM_LIBSDK_COMMON_UTKTEXT_H
#define VELM_LIBSDK_COMMON_UTKTEXT_H

#include <memory>
#include <string>

#include "common/LibUTK.h"

namespace velm {

inline std::string Utf8Of(const char16_t* text)
{
    std::string result;
    if (char* converted = UTK_UNICODE_To_UTF8(text)) {
        result = converted;
        UTK_Free(converted);
    }
    return result;
}

inline std::u16string Utf16Of(const std::string& text)
{
    std::u16string result;
    if (char16_t* converted = UTK_UTF8_To_UNICODE(text.c_str())) {
        result = converted;
        UTK_Free(converted);
    }
    return result;
}

// A system string (UTK_SysAllocString) that frees itself; null when the
// copy could not be made.
using SystemString = std::unique_ptr<char16_t, decltype(&UTK_SysFreeString)>;

inline SystemString NewSystemString(const char16_t* text)
{
    return SystemString(UTK_SysAllocString(text), &UTK_SysFreeString);
}

}  // namespace velm

#endif  // VELM_LIBSDK_COMMON_UTKTEXT_H
