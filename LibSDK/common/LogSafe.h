// Outside texts in log lines. Whatever a page sends (command texts, paths,
// file names), a peer presents (origins, host names) or a device reports
// (camera names, serial numbers, barcode and card texts) enters a log line
// through LogSafe only, so that no character of it can end the line or
// begin a forged one.
//
// Control characters (C0, DEL, C1) and the Unicode line and paragraph
// separators become escapes: \n, \r and \t by name, others as \xHH or
// \uHHHH. A backslash becomes \\, so every escape in a log line stands for
// a character that was escaped. Every other character passes unchanged.
#ifndef VELM_LIBSDK_COMMON_LOGSAFE_H
#define VELM_LIBSDK_COMMON_LOGSAFE_H

#include <cstdio>
#include <string>
#include <string_view>

namespace velm {
namespace logsafe {

inline bool Escaped(char32_t c)
{
    return c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F) || c == 0x2028 || c == 0x2029 || c == '\\';
}

template <class Text>
void AppendEscape(Text& out, char32_t c)
{
    char code[8];
    const char* escape = c == '\n' ? "\\n" : c == '\r' ? "\\r" : c == '\t' ? "\\t" : c == '\\' ? "\\\\" : nullptr;
    if (escape == nullptr) {
        std::snprintf(code, sizeof code, c < 0x100 ? "\\x%02X" : "\\u%04X", static_cast<unsigned>(c));
        escape = code;
    }
    for (const char* p = escape; *p != 0; ++p)
        out.push_back(static_cast<typename Text::value_type>(*p));
}

}  // namespace logsafe

// UTF-8 text (bytes that are not UTF-8 pass as they are).
inline std::string LogSafe(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        const auto next = [&](size_t k) { return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0; };
        if (byte == 0xC2 && next(1) >= 0x80 && next(1) <= 0x9F) {  // U+0080 to U+009F
            logsafe::AppendEscape(out, next(1));
            i += 1;
        } else if (byte == 0xE2 && next(1) == 0x80 && (next(2) == 0xA8 || next(2) == 0xA9)) {  // U+2028, U+2029
            logsafe::AppendEscape(out, 0x2000 + (next(2) - 0x80));
            i += 2;
        } else if (byte < 0x80 && logsafe::Escaped(byte)) {
            logsafe::AppendEscape(out, byte);
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

// UTF-16 text.
inline std::u16string LogSafe(std::u16string_view text)
{
    std::u16string out;
    out.reserve(text.size());
    for (const char16_t unit : text) {
        if (logsafe::Escaped(unit))
            logsafe::AppendEscape(out, unit);
        else
            out.push_back(unit);
    }
    return out;
}

// Zero-terminated texts; null gives an empty text.
inline std::string LogSafe(const char* text)
{
    return text != nullptr ? LogSafe(std::string_view(text)) : std::string();
}

inline std::u16string LogSafe(const char16_t* text)
{
    return text != nullptr ? LogSafe(std::u16string_view(text)) : std::u16string();
}

}  // namespace velm

#endif  // VELM_LIBSDK_COMMON_LOGSAFE_H
