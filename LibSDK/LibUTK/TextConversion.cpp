/*
 * Converts between UTF-8 and UTF-16 by hand, and between UTF-16 and code page 936 through iconv.
 * Decoding checks each UTF-8 sequence against the ranges ClassifyLead gives for its lead byte.
 * Encoding joins surrogate pairs and routes everything else through AppendUtf8, which replaces
 * what cannot be encoded. Both code page 936 directions work on UTF-16LE byte strings. A CP936
 * converter runs until it stops, ConvertExactly retries the unit it stopped at with GB18030, and a
 * fixed replacement covers what is still left. Both converters are opened before any text is
 * converted, so a missing code page throws before there is any output.
 */
#include "TextConversion.h"

#include <algorithm>

#include "Errors.h"
#include "common/LibUTK.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iconv.h>

namespace velm::utk {

namespace {

bool IsHighSurrogate(char32_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool IsLowSurrogate(char32_t unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// Caller keeps codePoint at or below U+10FFFF. For example, U+1F600 less 0x10000 is 0xF600, giving
// 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
void AppendUtf16(std::u16string& out, char32_t codePoint)
{
    if (codePoint < 0x10000) {
        out += static_cast<char16_t>(codePoint);
        return;
    }
    codePoint -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (codePoint >> 10));
    out += static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF));
}

// Length of the sequence a lead byte starts (continuation bytes counted) and
// the range its first continuation byte must lie in, which is what rules out
// overlong forms, surrogates and values past U+10FFFF. 0 for a bad lead.
struct Utf8Lead {
    int continuations;
    char32_t bits;
    uint8_t firstLow;
    uint8_t firstHigh;
};

// bits holds the lead's payload, and each continuation adds six more. For E2 82 AC: 0x2, then
// 0x82, then (0x82 << 6) | 0x2C = 0x20AC.
Utf8Lead ClassifyLead(uint8_t lead)
{
    if (lead >= 0xC2 && lead <= 0xDF)
        return {1, char32_t(lead & 0x1F), 0x80, 0xBF};
    if (lead >= 0xE0 && lead <= 0xEF)
        return {2, char32_t(lead & 0x0F), uint8_t(lead == 0xE0 ? 0xA0 : 0x80), uint8_t(lead == 0xED ? 0x9F : 0xBF)};
    if (lead >= 0xF0 && lead <= 0xF4)
        return {3, char32_t(lead & 0x07), uint8_t(lead == 0xF0 ? 0x90 : 0x80), uint8_t(lead == 0xF4 ? 0x8F : 0xBF)};
    return {0, 0, 0, 0};
}

// Owns one iconv descriptor; converts as far as the input allows.
class Iconv {
public:
    // When iconv_open fails it returns (iconv_t)-1, and the throw happens before construction
    // completes, so the destructor only ever closes a real descriptor.
    Iconv(const char* to, const char* from) : cd_(iconv_open(to, from))
    {
        if (cd_ == reinterpret_cast<iconv_t>(-1))
            throw Error(UTK_ERROR_CONVERSION);
    }
    ~Iconv() { iconv_close(cd_); }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;

    struct Result {
        size_t consumed;
        bool complete;  // false: stopped at a sequence it could not convert
    };

    // Drains iconv through a 512-byte buffer, appending what each call produced. E2BIG only means
    // the buffer filled, so the loop goes round again. consumed is length - left, so the caller
    // can resume at the first byte that was not converted.
    Result Convert(const char* in, size_t length, std::string& out)
    {
        char* input = const_cast<char*>(in);
        size_t left = length;
        char buffer[512];
        for (;;) {
            char* output = buffer;
            size_t room = sizeof buffer;
            size_t rc = iconv(cd_, &input, &left, &output, &room);
            // errno is read straight after iconv, before append can change it.
            int error = errno;
            out.append(buffer, static_cast<size_t>(output - buffer));
            if (rc != static_cast<size_t>(-1))
                return {length - left, true};
            if (error != E2BIG) {
                // Resets the descriptor's shift state, so the next Convert call on the same
                // converter starts from the initial state.
                iconv(cd_, nullptr, nullptr, nullptr, nullptr);
                return {length - left, false};
            }
        }
    }

private:
    iconv_t cd_;
};

// Low byte first, matching the explicit "UTF-16LE" passed to iconv whatever the host byte order.
std::string ToUtf16LeBytes(std::u16string_view text)
{
    std::string bytes;
    bytes.reserve(text.size() * 2);
    for (char16_t unit : text) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

// An odd trailing byte is dropped.
std::u16string FromUtf16LeBytes(std::string_view bytes)
{
    std::u16string text;
    text.reserve(bytes.size() / 2);
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        text += static_cast<char16_t>(uint8_t(bytes[i]) | (uint8_t(bytes[i + 1]) << 8));
    return text;
}

// Only a complete conversion of exactly `length` input bytes into exactly
// `outLength` output bytes counts.
bool ConvertExactly(Iconv& converter, const char* in, size_t length, size_t outLength, std::string& out)
{
    // The output goes to a separate piece, so a partial or wrong-sized result never reaches out.
    std::string piece;
    Iconv::Result result = converter.Convert(in, length, piece);
    if (!result.complete || result.consumed != length || piece.size() != outLength)
        return false;
    out += piece;
    return true;
}

}  // namespace

// Anything past U+10FFFF and any surrogate becomes U+FFFD. For example, U+20AC is below 0x10000
// and gives 0xE2, 0x80 | 0x02 = 0x82, and 0x80 | 0x2C = 0xAC.
void TextConversion::AppendUtf8(std::string& out, char32_t codePoint)
{
    if (codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        codePoint = kReplacement;
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (codePoint >> 18));
        out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

std::u16string TextConversion::Utf8ToUtf16(std::string_view text)
{
    std::u16string out;
    // Every input byte yields at most one unit, since four bytes give a pair, so text.size() is
    // enough.
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        uint8_t lead = static_cast<uint8_t>(text[i++]);
        if (lead < 0x80) {
            out += static_cast<char16_t>(lead);
            continue;
        }
        Utf8Lead kind = ClassifyLead(lead);
        char32_t codePoint = kind.bits;
        uint8_t low = kind.firstLow, high = kind.firstHigh;
        int taken = 0;
        // A byte outside the range stays unread, so the next pass starts at it. For E2 82 41, the
        // result is one U+FFFD for E2 82, then 'A'.
        while (taken < kind.continuations && i < text.size()) {
            uint8_t next = static_cast<uint8_t>(text[i]);
            if (next < low || next > high)
                break;
            codePoint = (codePoint << 6) | (next & 0x3F);
            // Only the first continuation byte has a narrowed range; the rest use 80..BF.
            low = 0x80;
            high = 0xBF;
            ++i;
            ++taken;
        }
        // A bad lead (continuations 0) consumes only itself and yields one U+FFFD.
        if (kind.continuations == 0 || taken < kind.continuations)
            out += kReplacement;  // the bytes taken so far are its maximal subpart
        else
            AppendUtf16(out, codePoint);
    }
    return out;
}

std::string TextConversion::Utf16ToUtf8(std::u16string_view text)
{
    std::string out;
    // A single unit gives at most three bytes, and a pair gives four for two units.
    out.reserve(text.size() * 3);
    AppendUtf16AsUtf8(out, text);
    return out;
}

void TextConversion::AppendUtf16AsUtf8(std::string& out, std::u16string_view text)
{
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t unit = text[i];
        if (unit < 0x80) {
            // A run of ASCII (every log format) is copied in one piece.
            size_t end = i + 1;
            while (end < text.size() && text[end] < 0x80)
                ++end;
            const size_t at = out.size();
            out.resize(at + (end - i));
            // The units are below 0x80, so narrowing each to char keeps its value. i is set to end
            // - 1 because the loop's ++i follows.
            std::copy(text.begin() + i, text.begin() + end, out.begin() + at);
            i = end - 1;
        } else if (IsHighSurrogate(unit) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
            // For D83D DE00: (0x3D << 10) + 0x200 + 0x10000 = 0x1F600.
            AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
        } else {
            AppendUtf8(out, unit);  // a lone surrogate comes out as U+FFFD
        }
    }
}

void TextConversion::AppendCleanUtf8(std::string& out, std::string_view text)
{
    // Plain ASCII, by far the most common, is well formed as it stands; it
    // is recognised eight bytes at a time.
    constexpr uint64_t kHighBits = 0x8080808080808080u;
    size_t at = 0;
    bool ascii = true;
    // memcpy reads the eight bytes without needing alignment, and the tail loop checks what is
    // left one byte at a time.
    for (; ascii && at + 8 <= text.size(); at += 8) {
        uint64_t eight;
        std::memcpy(&eight, text.data() + at, sizeof eight);
        ascii = (eight & kHighBits) == 0;
    }
    for (; ascii && at < text.size(); ++at)
        ascii = static_cast<unsigned char>(text[at]) < 0x80;
    if (!ascii) {
        // Any byte at or above 0x80 sends the whole text through the decode and encode round trip.
        AppendUtf16AsUtf8(out, Utf8ToUtf16(text));
        return;
    }
    out.append(text);
}

// Each pass lets CP936 go as far as it can. At a stop, two bytes are tried as GB18030 and must
// yield exactly one UTF-16 unit; otherwise one byte becomes U+FFFD. A lone byte at the end, with
// fewer than two left, always becomes U+FFFD.
std::u16string TextConversion::GbkToUtf16(std::string_view text)
{
    Iconv cp936("UTF-16LE", "CP936");
    Iconv gb18030("UTF-16LE", "GB18030");
    std::string utf16le;
    size_t pos = 0;
    while (pos < text.size()) {
        Iconv::Result result = cp936.Convert(text.data() + pos, text.size() - pos, utf16le);
        pos += result.consumed;
        if (result.complete)
            break;
        if (text.size() - pos >= 2 && ConvertExactly(gb18030, text.data() + pos, 2, 2, utf16le)) {
            pos += 2;
        } else {
            utf16le += "\xFD\xFF";  // U+FFFD, little-endian
            pos += 1;
        }
    }
    return FromUtf16LeBytes(utf16le);
}

std::string TextConversion::Utf16ToGbk(std::u16string_view text)
{
    // Lone surrogates are settled first so that iconv only ever stops at a
    // whole character it cannot spell.
    std::u16string clean(text);
    for (size_t i = 0; i < clean.size(); ++i) {
        // A valid pair is stepped over whole, so only unpaired halves are replaced.
        if (IsHighSurrogate(clean[i]) && i + 1 < clean.size() && IsLowSurrogate(clean[i + 1]))
            ++i;
        else if (IsHighSurrogate(clean[i]) || IsLowSurrogate(clean[i]))
            clean[i] = u'?';
    }
    const std::string input = ToUtf16LeBytes(clean);
    Iconv cp936("CP936", "UTF-16LE");
    Iconv gb18030("GB18030", "UTF-16LE");
    std::string out;
    size_t pos = 0;
    while (pos < input.size()) {
        Iconv::Result result = cp936.Convert(input.data() + pos, input.size() - pos, out);
        pos += result.consumed;
        if (result.complete)
            break;
        // iconv stops at the start of the character it refused. After cleaning, a high surrogate
        // is always followed by its low half, so a high surrogate takes four input bytes.
        char16_t unit = static_cast<char16_t>(uint8_t(input[pos]) | (uint8_t(input[pos + 1]) << 8));
        size_t width = IsHighSurrogate(unit) ? 4 : 2;
        // Requiring exactly two output bytes keeps only GB18030's two-byte forms; anything longer
        // becomes '?'.
        if (!ConvertExactly(gb18030, input.data() + pos, width, 2, out))
            out += '?';
        pos += width;
    }
    return out;
}

}  // namespace velm::utk
