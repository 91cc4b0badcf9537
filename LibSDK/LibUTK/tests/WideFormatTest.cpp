/*
 * Checks that WideFormat::Format reads a UTF-16 printf-style format with its arguments and returns
 * the result as UTF-8. One test runs a table of named cases covering conversions, lengths, flags
 * and the edge cases: null string arguments print "(null)", bad UTF-8 or lone surrogates become
 * U+FFFD, and unknown conversions are copied as written. The other sweeps literal text over many
 * lengths, start alignments and stop positions. It compares each result with text built alongside
 * the format.
 */
#include <cinttypes>
#include "WideFormat.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <functional>
#include <string>
#include <sys/types.h>

namespace {

using velm::utk::WideFormat;

// The call sits in a lambda so each case runs inside the checking loop, and its name labels any
// mismatch.
struct FormatCase {
    const char* name;
    std::function<std::string()> format;
    std::string expected;
};

// Builds the expected "%p" text: the pointer as sixteen upper-case hex digits, zero padded, with
// no "0x".
std::string PointerText(const void* pointer)
{
    char text[32];
    std::snprintf(text, sizeof text, "%016" PRIXPTR, reinterpret_cast<uintptr_t>(pointer));
    return text;
}

TEST(WideFormat, Conversions)
{
    // Static so the capture-less lambdas can take its address; the "%n" case passes it and the end
    // of the test checks it stayed zero.
    static int target = 0;
    // In "short lengths" the values are cut to the stated width: 300 as a char is 300 - 256 = 44,
    // and 70000 as an unsigned short is 70000 - 65536 = 4464.
    const FormatCase cases[] = {
        {"wide string", [] { return WideFormat::Format(u"<%s>", u"中文"); }, "<\xE4\xB8\xAD\xE6\x96\x87>"},
        {"long wide string", [] { return WideFormat::Format(u"%ls", u"abc"); }, "abc"},
        {"null string",
         [] {
             // The casts give the variadic call null pointers of the types %s and %hs read.
             return WideFormat::Format(u"%s|%hs", static_cast<const char16_t*>(nullptr),
                                       static_cast<const char*>(nullptr));
         },
         "(null)|(null)"},
        {"8-bit string", [] { return WideFormat::Format(u"%hs/%S", "\xE5\xBC\xA0", "x"); }, "\xE5\xBC\xA0/x"},
        {"bad UTF-8 argument", [] { return WideFormat::Format(u"%hs", "a\xFF"); }, "a\xEF\xBF\xBD"},
        {"lone surrogate argument", [] { return WideFormat::Format(u"%s", u"a\xD800"); }, "a\xEF\xBF\xBD"},
        {"integers", [] { return WideFormat::Format(u"%d|%i|%u", -42, 7, 4000000000u); }, "-42|7|4000000000"},
        {"widths and flags", [] { return WideFormat::Format(u"[%5d][%-5d][%05d][%+d]", 42, 42, 42, 42); },
         "[   42][42   ][00042][+42]"},
        {"star width", [] { return WideFormat::Format(u"[%*d][%*d][%.*f]", 4, 7, -4, 7, 1, 2.25); },
         "[   7][7   ][2.2]"},
        {"radixes", [] { return WideFormat::Format(u"%x %X %o %#x", 255u, 255u, 8u, 255u); }, "ff FF 10 0xff"},
        {"long lengths",
         [] { return WideFormat::Format(u"%ld %lu %lld %llu", LONG_MIN, ULONG_MAX, LLONG_MIN, ULLONG_MAX); },
         std::to_string(LONG_MIN) + " " + std::to_string(ULONG_MAX) + " " + std::to_string(LLONG_MIN) + " " +
             std::to_string(ULLONG_MAX)},
        {"size lengths", [] { return WideFormat::Format(u"%zu %zd", size_t(123), ssize_t(-5)); }, "123 -5"},
        {"short lengths", [] { return WideFormat::Format(u"%hhd %hu", 300, 70000); }, "44 4464"},
        {"fixed", [] { return WideFormat::Format(u"[%5.2f]", 3.14159); }, "[ 3.14]"},
        {"exponent and general", [] { return WideFormat::Format(u"%e %g %G", 12345.678, 0.0001, 1e20); },
         "1.234568e+04 0.0001 1E+20"},
        {"long double", [] { return WideFormat::Format(u"%.1Lf", 2.5L); }, "2.5"},
        {"pointer", [] { return WideFormat::Format(u"%p", static_cast<void*>(&target)); }, PointerText(&target)},
        {"percent", [] { return WideFormat::Format(u"100%% sure"); }, "100% sure"},
        {"characters", [] { return WideFormat::Format(u"%c%c%hc%C", u'中', u'A', 'b', 'c'); },
         "\xE4\xB8\xAD"
         "Abc"},
        {"character width", [] { return WideFormat::Format(u"[%3c]", u'中'); }, "[  \xE4\xB8\xAD]"},
        {"string width counts characters", [] { return WideFormat::Format(u"[%4s][%-4s]", u"中文", u"中文"); },
         "[  \xE4\xB8\xAD\xE6\x96\x87][\xE4\xB8\xAD\xE6\x96\x87  ]"},
        {"string precision counts characters",
         [] { return WideFormat::Format(u"%.1s|%.2hs", u"中文", "\xE4\xB8\xAD\xE6\x96\x87"); },
         "\xE4\xB8\xAD|\xE4\xB8\xAD\xE6\x96\x87"},
        {"literal emoji", [] { return WideFormat::Format(u"\xD83D\xDE00 %d", 1); }, "\xF0\x9F\x98\x80 1"},
        {"literal ASCII around other text",
         [] {
             // The trailing lone surrogate U+D800 comes out as EF BF BD, the UTF-8 form of U+FFFD,
             // while é takes its two-byte form.
             return WideFormat::Format(
                 u"ab中c\xD83D\xDE00"
                 u"d %d é\xD800!",
                 7);
         },
         "ab\xE4\xB8\xAD"
         "c\xF0\x9F\x98\x80"
         "d 7 \xC3\xA9\xEF\xBF\xBD!"},
        {"long literal",
         [] { return WideFormat::Format((std::u16string(300, u'a') + u"é%d" + std::u16string(128, u'b')).c_str(), 5); },
         std::string(300, 'a') +
             "\xC3\xA9"
             "5" +
             std::string(128, 'b')},
        {"unknown conversion", [] { return WideFormat::Format(u"%y|%d", 5); }, "%y|5"},
        {"format ends in a conversion", [] { return WideFormat::Format(u"100%"); }, "100%"},
        {"%n writes nothing", [] { return WideFormat::Format(u"a%nb%d", &target, 3); }, "ab3"},
        {"wide field", [] { return WideFormat::Format(u"%300d", 1); }, std::string(299, ' ') + "1"},
    };
    for (const FormatCase& c : cases)
        EXPECT_EQ(c.format(), c.expected) << c.name;
    // Format received &target for "%n" but must not have written through it.
    EXPECT_EQ(target, 0);
}

TEST(WideFormat, NullFormatGivesNothing)
{
    // A null format yields an empty string rather than a crash.
    EXPECT_EQ(WideFormat::Format(nullptr), "");
}


// Literal text of every length up to past two pieces, starting at every
// alignment, with a conversion, a character beyond ASCII or nothing at every
// place: the text is read a block at a time, so every way a block can end
// (inside the literal, on the stop, on the terminator) must give the same
// text as the format.
TEST(WideFormat, LiteralTextAtEveryLengthAndAlignment)
{
    struct Stop {
        const char* name;
        std::u16string units;  // put into the literal
        std::string shown;     // what it prints as
    };
    const Stop stops[] = {
        {"none", u"", ""},
        {"percent", u"%%", "%"},
        {"conversion", u"%d", "7"},
        {"beyond ASCII", u"\u00e9", "\xC3\xA9"},
        {"DEL then beyond", u"\x7f\u0100", "\x7f\xC4\x80"},
    };
    // Only the first five mismatches are reported, so one fault does not flood the log; the total
    // is still checked at the end.
    int failures = 0;
    // The format starts offset units into the string, past the '#' fill, so its start address
    // takes each of eight alignments.
    for (size_t offset = 0; offset < 8; ++offset) {
        // Lengths run 0 to 40 one by one, then 63, 86 and so on up to 270.
        for (size_t length = 0; length <= 270; length += length < 40 ? 1 : 23) {
            for (const Stop& stop : stops) {
                // With no stop the step is length + 1, so the loop runs once; otherwise every
                // place is tried for short texts and every seventh for long ones.
                for (size_t at = 0; at <= length; at += stop.units.empty() ? length + 1 : (length < 20 ? 1 : 7)) {
                    std::u16string format(offset, u'#');
                    std::string expected;
                    for (size_t i = 0; i < length; ++i) {
                        if (i == at && !stop.units.empty()) {
                            format += stop.units;
                            expected += stop.shown;
                        }
                        // The value runs from 33 to 122, which includes '%' (37); the next lines
                        // swap it for '&' so no literal starts a conversion.
                        const char c = static_cast<char>('!' + (i * 7 + offset) % 90);  // printable, never '%'
                        format += static_cast<char16_t>(c == '%' ? '&' : c);
                        expected += c == '%' ? '&' : c;
                    }
                    // The loop only inserts before index i, so a stop after the last character is
                    // added here.
                    if (at == length && !stop.units.empty()) {
                        format += stop.units;
                        expected += stop.shown;
                    }
                    // The argument 7 feeds the "%d" stop and is left unread by the others.
                    const std::string text = WideFormat::Format(format.c_str() + offset, 7);
                    if (text != expected && failures++ < 5)
                        ADD_FAILURE() << stop.name << " offset " << offset << " length " << length << " at " << at
                                      << ": " << text << " != " << expected;
                }
            }
        }
    }
    EXPECT_EQ(failures, 0);
}

}  // namespace
