// Exports: bounded copies, text conversions, Base64 and error texts.
#include "Base64.h"
#include "BoundedCopy.h"
#include "Errors.h"
#include "ExportSupport.h"
#include "TextConversion.h"
#include "common/LibUTK.h"

#include <algorithm>
#include <vector>

using namespace velm::utk;

extern "C" {

UTK_API int32_t UTK_STRCOPY(char* dest, size_t capacity, const char* src)
{
    return BoundedCopy(dest, capacity, src);
}

UTK_API int32_t UTK_STRCAT(char* dest, size_t capacity, const char* src)
{
    return BoundedAppend(dest, capacity, src);
}

UTK_API int32_t UTK_WCSCOPY(char16_t* dest, size_t capacity, const char16_t* src)
{
    return BoundedCopy(dest, capacity, src);
}

UTK_API int32_t UTK_WCSCAT(char16_t* dest, size_t capacity, const char16_t* src)
{
    return BoundedAppend(dest, capacity, src);
}

UTK_API size_t UTK_WCSLEN(const char16_t* text)
{
    return TextLength(text);
}

// AnsiToUtf16 is the UTF-8 decoder, so this gives the same units as UTK_UTF8_To_UNICODE. A null
// text yields null without converting.
UTK_API char16_t* UTK_ANSI_To_UNICODE(const char* text)
{
    return GuardedPointer(
        [&]() -> char16_t* { return text ? CopyToBlock(TextConversion::AnsiToUtf16(text)) : nullptr; });
}

UTK_API char16_t* UTK_UTF8_To_UNICODE(const char* text)
{
    return GuardedPointer(
        [&]() -> char16_t* { return text ? CopyToBlock(TextConversion::Utf8ToUtf16(text)) : nullptr; });
}

UTK_API char* UTK_UNICODE_To_UTF8(const char16_t* text)
{
    return GuardedPointer([&]() -> char* { return text ? CopyToBlock(TextConversion::Utf16ToUtf8(text)) : nullptr; });
}

UTK_API char* UTK_UNICODE_To_ANSI(const char16_t* text)
{
    return GuardedPointer([&]() -> char* { return text ? CopyToBlock(TextConversion::Utf16ToAnsi(text)) : nullptr; });
}

UTK_API char16_t* UTK_GBK_To_UNICODE(const char* text)
{
    return GuardedPointer(
        [&]() -> char16_t* { return text ? CopyToBlock(TextConversion::GbkToUtf16(text)) : nullptr; });
}

UTK_API char* UTK_UNICODE_To_GBK(const char16_t* text)
{
    // Utf16ToGbk opens its iconv converters on every call and throws Error(UTK_ERROR_CONVERSION)
    // when either code page is missing; that happens inside GuardedPointer.
    return GuardedPointer([&]() -> char* { return text ? CopyToBlock(TextConversion::Utf16ToGbk(text)) : nullptr; });
}

// Arguments are checked before *text is touched. After that, *text is cleared first, so it stays
// null unless encoding completes. A null data pointer is accepted only with size zero, and length
// is optional.
UTK_API int32_t UTK_EncBase64(const void* data, size_t size, char** text, size_t* length)
{
    if (text == nullptr || (data == nullptr && size != 0))
        return UTK_ERROR_INVALID_ARGUMENT;
    *text = nullptr;
    return GuardedCode([&] {
        const std::string encoded = Base64::Encode(data, size);
        *text = CopyToBlock(encoded);
        if (length != nullptr)
            *length = encoded.size();
        return UTK_OK;
    });
}

// Null text with zero length decodes as empty: *data gets a one-byte zeroed block and *size is 0.
UTK_API int32_t UTK_DecBase64(const char* text, size_t length, void** data, size_t* size)
{
    if (data == nullptr || size == nullptr || (text == nullptr && length != 0))
        return UTK_ERROR_INVALID_ARGUMENT;
    *data = nullptr;
    *size = 0;
    return GuardedCode([&] {
        const std::vector<uint8_t> decoded = Base64::Decode(std::string_view(text ? text : "", length));
        // One byte more, zero, so decoded text can be read as a string.
        auto* block = static_cast<uint8_t*>(std::calloc(decoded.size() + 1, 1));
        // The outputs keep their cleared values here, so the caller sees null and zero.
        if (block == nullptr)
            return UTK_ERROR_OUT_OF_MEMORY;
        // The block comes from calloc, so UTK_Free, which calls std::free, releases it; the zero
        // past the data is already set.
        std::copy(decoded.begin(), decoded.end(), block);
        *data = block;
        *size = decoded.size();
        return UTK_OK;
    });
}

UTK_API const char16_t* UTK_GetErrorStr(int32_t code)
{
    return ErrorText(code);
}
}
