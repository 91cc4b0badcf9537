#include "WideFormat.h"

#include "TextConversion.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>
#include <sys/types.h>

// The literal text of formats is scanned eight units at a time where the
// processor has SSE2, reading (as strlen does) up to the end of the aligned
// block that holds the terminator. Sanitizers would see that read as one
// past the string, so their builds scan a unit at a time.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VELM_WIDE_SCAN 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define VELM_WIDE_SCAN 0
#endif
#endif
#if !defined(VELM_WIDE_SCAN) && defined(__SSE2__)
#define VELM_WIDE_SCAN 1
#include <emmintrin.h>
#endif
#ifndef VELM_WIDE_SCAN
#define VELM_WIDE_SCAN 0
#endif

namespace velm::utk {

namespace {

// Widths and precisions beyond this are clamped: a log entry has no use for
// them and they would only cost memory.
constexpr int kMaxFieldSize = 65535;

// Wrapping the va_list keeps va_arg on one object however the platform
// defines va_list, so the functions below can take it by reference.
struct Arguments {
    va_list list;
};

enum class Length { None, Char, Short, Long, LongLong, Size, IntMax, PtrDiff, LongDouble };

struct Conversion {
    std::string flags;
    int width = -1;
    int precision = -1;
    Length length = Length::None;
    char16_t type = 0;

    bool LeftAligned() const { return flags.find('-') != std::string::npos; }
};

const char* LengthText(Length length)
{
    switch (length) {
    case Length::Char:
        return "hh";
    case Length::Short:
        return "h";
    case Length::Long:
        return "l";
    case Length::LongLong:
        return "ll";
    case Length::Size:
        return "z";
    case Length::IntMax:
        return "j";
    case Length::PtrDiff:
        return "t";
    case Length::LongDouble:
        return "L";
    default:
        return "";
    }
}

bool IsDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

int ParseNumber(const char16_t*& p)
{
    long value = 0;
    for (; IsDigit(*p); ++p)
        value = std::min<long>(value * 10 + (*p - u'0'), kMaxFieldSize);
    return static_cast<int>(value);
}

Length ParseLength(const char16_t*& p)
{
    switch (*p) {
    case u'h':
        ++p;
        if (*p == u'h') {
            ++p;
            return Length::Char;
        }
        return Length::Short;
    case u'l':
        ++p;
        if (*p == u'l') {
            ++p;
            return Length::LongLong;
        }
        return Length::Long;
    case u'w':
        ++p;
        return Length::Long;  // %ws, %wc: the wide forms
    case u'z':
        ++p;
        return Length::Size;
    case u'j':
        ++p;
        return Length::IntMax;
    case u't':
        ++p;
        return Length::PtrDiff;
    case u'L':
        ++p;
        return Length::LongDouble;
    default:
        return Length::None;
    }
}

// Parses what follows a '%'; false when the format ends inside it.
bool ParseConversion(const char16_t*& p, Arguments& args, Conversion& conversion)
{
    for (; *p == u'-' || *p == u'+' || *p == u' ' || *p == u'#' || *p == u'0'; ++p)
        conversion.flags += static_cast<char>(*p);
    if (*p == u'*') {
        ++p;
        int width = va_arg(args.list, int);
        if (width < 0) {
            conversion.flags += '-';
            width = width == INT32_MIN ? kMaxFieldSize : -width;
        }
        conversion.width = std::min(width, kMaxFieldSize);
    } else if (IsDigit(*p)) {
        conversion.width = ParseNumber(p);
    }
    if (*p == u'.') {
        ++p;
        if (*p == u'*') {
            ++p;
            int precision = va_arg(args.list, int);
            conversion.precision = precision < 0 ? -1 : std::min(precision, kMaxFieldSize);
        } else {
            conversion.precision = ParseNumber(p);
        }
    }
    conversion.length = ParseLength(p);
    if (*p == 0)
        return false;
    conversion.type = *p++;
    return true;
}

std::string NarrowFormat(const Conversion& conversion, bool withLength)
{
    std::string narrowFormat = "%" + conversion.flags;
    if (conversion.width >= 0)
        narrowFormat += std::to_string(conversion.width);
    if (conversion.precision >= 0)
        narrowFormat += "." + std::to_string(conversion.precision);
    if (withLength)
        narrowFormat += LengthText(conversion.length);
    narrowFormat += static_cast<char>(conversion.type);
    return narrowFormat;
}

template <class T>
void AppendPrintf(std::string& out, const std::string& narrowFormat, T value)
{
    char small[128];
    int size = std::snprintf(small, sizeof small, narrowFormat.c_str(), value);
    if (size < 0)
        return;
    if (static_cast<size_t>(size) < sizeof small) {
        out.append(small, static_cast<size_t>(size));
        return;
    }
    std::string large(static_cast<size_t>(size) + 1, '\0');
    std::snprintf(large.data(), large.size(), narrowFormat.c_str(), value);
    out.append(large.data(), static_cast<size_t>(size));
}

// The plain %d, %u and %x of every log line, without snprintf.
template <class T>
bool AppendPlainInteger(std::string& out, const Conversion& conversion, T value)
{
    if (!conversion.flags.empty() || conversion.width >= 0 || conversion.precision >= 0)
        return false;
    int base = 10;
    if (conversion.type == u'x')
        base = 16;
    else if (conversion.type != u'd' && conversion.type != u'i' && conversion.type != u'u')
        return false;
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value, base);
    out.append(digits, result.ptr);
    return true;
}

template <class T>
void AppendInteger(std::string& out, const Conversion& conversion, T value)
{
    if (!AppendPlainInteger(out, conversion, value))
        AppendPrintf(out, NarrowFormat(conversion, true), value);
}

// The argument types of each length of an integer conversion.
template <bool Signed>
struct IntegerArguments {
    using Int = int;
    using Long = long;
    using LongLong = long long;
    using Size = ssize_t;
    using Max = intmax_t;
};
template <>
struct IntegerArguments<false> {
    using Int = unsigned int;
    using Long = unsigned long;
    using LongLong = unsigned long long;
    using Size = size_t;
    using Max = uintmax_t;
};

template <bool Signed>
void AppendIntegerArgument(std::string& out, const Conversion& conversion, Arguments& args)
{
    using Types = IntegerArguments<Signed>;
    switch (conversion.length) {
    case Length::None:
        AppendInteger(out, conversion, va_arg(args.list, typename Types::Int));
        return;
    case Length::Long:
        AppendInteger(out, conversion, va_arg(args.list, typename Types::Long));
        return;
    case Length::LongLong:
        AppendInteger(out, conversion, va_arg(args.list, typename Types::LongLong));
        return;
    default:
        break;
    }
    const std::string narrowFormat = NarrowFormat(conversion, true);
    switch (conversion.length) {
    case Length::Size:
        AppendPrintf(out, narrowFormat, va_arg(args.list, typename Types::Size));
        break;
    case Length::IntMax:
        AppendPrintf(out, narrowFormat, va_arg(args.list, typename Types::Max));
        break;
    case Length::PtrDiff:
        AppendPrintf(out, narrowFormat, va_arg(args.list, ptrdiff_t));
        break;
    default:
        AppendPrintf(out, narrowFormat, va_arg(args.list, typename Types::Int));
        break;
    }
}

void AppendFloating(std::string& out, const Conversion& conversion, Arguments& args)
{
    if (conversion.length == Length::LongDouble)
        AppendPrintf(out, NarrowFormat(conversion, true), va_arg(args.list, long double));
    else
        AppendPrintf(out, NarrowFormat(conversion, false), va_arg(args.list, double));
}

size_t CharacterCount(std::string_view utf8)
{
    size_t count = 0;
    for (char c : utf8)
        count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return count;
}

// Pads UTF-8 text with spaces to the width, counted in characters.
void AppendPadded(std::string& out, const Conversion& conversion, std::string_view text)
{
    size_t characters = CharacterCount(text);
    size_t padding = conversion.width > 0 && size_t(conversion.width) > characters ? conversion.width - characters : 0;
    if (!conversion.LeftAligned())
        out.append(padding, ' ');
    out.append(text);
    if (conversion.LeftAligned())
        out.append(padding, ' ');
}

// The first `characters` characters of UTF-8 text.
std::string_view Utf8Prefix(std::string_view text, size_t characters)
{
    size_t end = 0;
    for (size_t seen = 0; end < text.size(); ++end) {
        if ((static_cast<unsigned char>(text[end]) & 0xC0) != 0x80 && seen++ == characters)
            break;
    }
    return text.substr(0, end);
}

bool IsWideText(const Conversion& conversion, bool upperCase)
{
    if (conversion.length == Length::Short)
        return false;
    return conversion.length == Length::Long || !upperCase;
}

void AppendString(std::string& out, const Conversion& conversion, Arguments& args)
{
    const bool wideText = IsWideText(conversion, conversion.type == u'S');
    const char16_t* wide = wideText ? va_arg(args.list, const char16_t*) : nullptr;
    const char* narrow = wideText ? nullptr : va_arg(args.list, const char*);
    const bool plain = conversion.width < 0 && conversion.precision < 0;
    if (plain && wide != nullptr) {
        TextConversion::AppendUtf16AsUtf8(out, wide);
        return;
    }
    if (plain && narrow != nullptr) {
        TextConversion::AppendCleanUtf8(out, narrow);
        return;
    }
    std::string text;
    if (wideText)
        text = wide ? TextConversion::Utf16ToUtf8(wide) : "(null)";
    else
        text = narrow ? TextConversion::Utf16ToUtf8(TextConversion::Utf8ToUtf16(narrow)) : "(null)";
    std::string_view shown = text;
    if (conversion.precision >= 0)
        shown = Utf8Prefix(shown, static_cast<size_t>(conversion.precision));
    AppendPadded(out, conversion, shown);
}

void AppendCharacter(std::string& out, const Conversion& conversion, Arguments& args)
{
    const int value = va_arg(args.list, int);
    std::string text;
    if (IsWideText(conversion, conversion.type == u'C'))
        TextConversion::AppendUtf8(text, static_cast<char16_t>(value));
    else
        text = TextConversion::Utf16ToUtf8(TextConversion::Utf8ToUtf16(std::string(1, static_cast<char>(value))));
    if (value == 0)
        text.clear();  // a zero byte has no place in text output
    AppendPadded(out, conversion, text);
}

// As the Windows run-time prints pointers: every hex digit, upper case, no "0x".
void AppendPointer(std::string& out, const void* pointer)
{
    uintptr_t value = reinterpret_cast<uintptr_t>(pointer);
    char text[2 * sizeof(void*)];
    for (size_t i = sizeof text; i-- > 0; value >>= 4)
        text[i] = "0123456789ABCDEF"[value & 0xF];
    out.append(text, sizeof text);
}

// Appends one conversion; false when the type is not one we know.
bool AppendConversion(std::string& out, const Conversion& conversion, Arguments& args)
{
    switch (conversion.type) {
    case u'd':
    case u'i':
        AppendIntegerArgument<true>(out, conversion, args);
        return true;
    case u'u':
    case u'o':
    case u'x':
    case u'X':
        AppendIntegerArgument<false>(out, conversion, args);
        return true;
    case u'f':
    case u'F':
    case u'e':
    case u'E':
    case u'g':
    case u'G':
    case u'a':
    case u'A':
        AppendFloating(out, conversion, args);
        return true;
    case u'p':
        AppendPointer(out, va_arg(args.list, void*));
        return true;
    case u's':
    case u'S':
        AppendString(out, conversion, args);
        return true;
    case u'c':
    case u'C':
        AppendCharacter(out, conversion, args);
        return true;
    case u'n':
        (void)va_arg(args.list, void*);
        return true;
    case u'%':
        out += '%';
        return true;
    default:
        return false;
    }
}

// ASCII other than '%' and the terminator: the literal text of the formats.
bool IsPlainUnit(char16_t unit)
{
    return unit < 0x80 && unit != u'%' && unit != 0;
}

// Narrows the plain units from p on into piece, at most room of them, and
// moves p past them; gives how many.
size_t NarrowPlainRun(const char16_t*& p, char* piece, size_t room)
{
    size_t length = 0;
#if VELM_WIDE_SCAN
    // Up to an aligned unit one at a time, then eight at a time: an aligned
    // load never reaches into the next page, so, as strlen does, it may read
    // past the terminator without harm.
    while (length < room && (reinterpret_cast<uintptr_t>(p) & 15) != 0 && IsPlainUnit(*p))
        piece[length++] = static_cast<char>(*p++);
    if ((reinterpret_cast<uintptr_t>(p) & 15) == 0) {
        const __m128i zero = _mm_setzero_si128();
        const __m128i percent = _mm_set1_epi16(u'%');
        const __m128i nonAscii = _mm_set1_epi16(static_cast<short>(0xFF80));
        const __m128i all = _mm_set1_epi32(-1);
        while (room - length >= 8) {
            const __m128i units = _mm_load_si128(reinterpret_cast<const __m128i*>(p));
            const __m128i ascii = _mm_cmpeq_epi16(_mm_and_si128(units, nonAscii), zero);
            const __m128i ends = _mm_or_si128(_mm_cmpeq_epi16(units, zero), _mm_cmpeq_epi16(units, percent));
            const int stops = _mm_movemask_epi8(_mm_or_si128(ends, _mm_xor_si128(ascii, all)));
            // All eight are narrowed; the units from the first stop on are
            // written over or left out.
            _mm_storel_epi64(reinterpret_cast<__m128i*>(piece + length), _mm_packus_epi16(units, units));
            if (stops != 0) {
                const size_t plain = static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(stops))) / 2;
                p += plain;
                return length + plain;
            }
            p += 8;
            length += 8;
        }
    }
#endif
    while (length < room && IsPlainUnit(*p))
        piece[length++] = static_cast<char>(*p++);
    return length;
}

// Appends the text up to the next conversion (or the end) and moves p there.
void AppendLiteral(std::string& out, const char16_t*& p)
{
    // ASCII, what the formats are written in, goes across a piece at a time.
    for (;;) {
        char piece[128];
        const size_t length = NarrowPlainRun(p, piece, sizeof piece);
        if (length != 0)
            out.append(piece, length);
        if (length < sizeof piece)
            break;
    }
    const char16_t* rest = p;
    while (*p != 0 && *p != u'%')
        ++p;
    if (p != rest)
        TextConversion::AppendUtf16AsUtf8(out, std::u16string_view(rest, static_cast<size_t>(p - rest)));
}

template <class T>
void AppendDigits(std::string& out, T value, int base)
{
    char digits[24];
    out.append(digits, std::to_chars(digits, digits + sizeof digits, value, base).ptr);
}

// The conversions of nearly every log line, without flags, width,
// precision or length but for %hs, written as the general path writes them.
// False for any other; p moves past the conversion only when it was written.
bool AppendPlainConversion(std::string& out, const char16_t*& p, Arguments& args)
{
    switch (p[0]) {
    case u'd':
    case u'i':
        AppendDigits(out, va_arg(args.list, int), 10);
        break;
    case u'u':
        AppendDigits(out, va_arg(args.list, unsigned int), 10);
        break;
    case u'x':
        AppendDigits(out, va_arg(args.list, unsigned int), 16);
        break;
    case u'p':
        AppendPointer(out, va_arg(args.list, void*));
        break;
    case u's': {
        const char16_t* text = va_arg(args.list, const char16_t*);
        if (text != nullptr)
            TextConversion::AppendUtf16AsUtf8(out, text);
        else
            out += "(null)";
        break;
    }
    case u'h': {
        if (p[1] != u's')
            return false;
        const char* text = va_arg(args.list, const char*);
        if (text != nullptr)
            TextConversion::AppendCleanUtf8(out, text);
        else
            out += "(null)";
        ++p;
        break;
    }
    default:
        return false;
    }
    ++p;
    return true;
}

void AppendArguments(std::string& out, const char16_t* format, Arguments& args)
{
    const char16_t* p = format;
    while (*p != 0) {
        AppendLiteral(out, p);
        if (*p == 0)
            break;
        const char16_t* start = p++;
        if (AppendPlainConversion(out, p, args))
            continue;
        Conversion conversion;
        bool complete = ParseConversion(p, args, conversion);
        if (!complete || !AppendConversion(out, conversion, args))
            TextConversion::AppendUtf16AsUtf8(out, std::u16string_view(start, static_cast<size_t>(p - start)));
    }
}

}  // namespace

std::string WideFormat::Format(const char16_t* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string text;
    try {
        text = FormatV(format, args);
    } catch (...) {
        va_end(args);
        throw;
    }
    va_end(args);
    return text;
}

std::string WideFormat::FormatV(const char16_t* format, va_list args)
{
    std::string text;
    AppendV(text, format, args);
    return text;
}

void WideFormat::AppendV(std::string& out, const char16_t* format, va_list args)
{
    if (format == nullptr)
        return;
    Arguments copy;
    va_copy(copy.list, args);
    try {
        AppendArguments(out, format, copy);
    } catch (...) {
        va_end(copy.list);
        throw;
    }
    va_end(copy.list);
}

}  // namespace velm::utk
