/*
 * Tests LibUTK's memory and string helpers through its C API. UTK_Alloc must zero-fill its blocks
 * and give a distinct block for size zero. The bounded copy and append functions must stop at the
 * capacity, never leave half a UTF-8 sequence or surrogate pair, and return
 * UTK_ERROR_INVALID_ARGUMENT when they truncate or get a null pointer. System strings must carry a
 * byte-length prefix, and each error code must have its own text. RunCopyCases drives the copy
 * tables, checking the return code, the resulting text and the untouched guard units.
 */
#include "common/LibUTK.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

// Two zero-size requests must still give two different non-null pointers, and freeing a null
// pointer must be accepted.
TEST(Memory, BlocksAreZeroFilledAndZeroSizeIsABlockOfItsOwn)
{
    auto* block = static_cast<unsigned char*>(UTK_Alloc(4096));
    ASSERT_NE(block, nullptr);
    for (size_t i = 0; i < 4096; ++i)
        ASSERT_EQ(block[i], 0) << i;
    UTK_Free(block);

    void* first = UTK_Alloc(0);
    void* second = UTK_Alloc(0);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    UTK_Free(first);
    UTK_Free(second);
    UTK_Free(nullptr);
}

// The buffer is larger than the capacity handed over so that a write past
// the capacity shows as a changed guard unit.
template <class Char>
struct CopyCase {
    std::basic_string<Char> before;  // dest contents before the call (appends)
    // Counted in character units and including the terminator.
    size_t capacity;
    const Char* src;
    // Compared up to the first zero unit in the buffer.
    std::basic_string<Char> after;
    int32_t code;
};

template <class Char, class Function>
void RunCopyCases(const std::vector<CopyCase<Char>>& cases, Function function)
{
    // The 32-unit buffer starts as guard units; every unit from the capacity onward must still be
    // a guard after the call.
    constexpr Char kGuard = static_cast<Char>(0x5A);
    for (size_t i = 0; i < cases.size(); ++i) {
        const CopyCase<Char>& c = cases[i];
        SCOPED_TRACE("case " + std::to_string(i));
        std::vector<Char> buffer(32, kGuard);
        std::copy(c.before.begin(), c.before.end(), buffer.begin());
        // The terminator is placed only inside the capacity, so "abcdef" with capacity 6 leaves
        // the destination unterminated.
        if (c.before.size() < c.capacity)
            buffer[c.before.size()] = 0;
        EXPECT_EQ(function(buffer.data(), c.capacity, c.src), c.code);
        // With capacity 0 no unit is given to the function, so only the guards are checked.
        if (c.capacity > 0) {
            EXPECT_EQ(std::basic_string<Char>(buffer.data()), c.after);
        }
        for (size_t k = c.capacity; k < buffer.size(); ++k)
            ASSERT_EQ(buffer[k], kGuard) << "written past the capacity at " << k;
    }
}

TEST(BoundedCopy, StrCopy)
{
    // The capacity counts the terminator: "hello" needs 6, and capacity 5 keeps "hell" with an
    // error. A three-byte character needs 4, so capacity 3 keeps nothing rather than part of it;
    // "a" plus a four-byte character needs 6, so capacity 5 keeps "a".
    const std::vector<CopyCase<char>> cases = {
        {"", 10, "hello", "hello", UTK_OK},
        {"", 6, "hello", "hello", UTK_OK},
        {"", 5, "hello", "hell", UTK_ERROR_INVALID_ARGUMENT},
        {"", 1, "hello", "", UTK_ERROR_INVALID_ARGUMENT},
        {"", 1, "", "", UTK_OK},
        {"", 0, "hello", "", UTK_ERROR_INVALID_ARGUMENT},
        {"", 4, "\xE4\xB8\xAD", "\xE4\xB8\xAD", UTK_OK},
        {"", 3, "\xE4\xB8\xAD", "", UTK_ERROR_INVALID_ARGUMENT},  // no half character
        {"", 5,
         "a\xE4\xB8\xAD"
         "b",
         "a\xE4\xB8\xAD", UTK_ERROR_INVALID_ARGUMENT},
        {"", 4,
         "a\xE4\xB8\xAD"
         "b",
         "a", UTK_ERROR_INVALID_ARGUMENT},
        {"", 5, "a\xF0\x9F\x98\x80", "a", UTK_ERROR_INVALID_ARGUMENT},
        {"old", 8, nullptr, "", UTK_ERROR_INVALID_ARGUMENT},
    };
    RunCopyCases(cases, UTK_STRCOPY);
    // RunCopyCases always passes a real buffer, so a null destination is tested on its own.
    EXPECT_EQ(UTK_STRCOPY(nullptr, 8, "x"), UTK_ERROR_INVALID_ARGUMENT);
}

TEST(BoundedCopy, StrCat)
{
    // The capacity covers the existing text, the appended text and the terminator: "ab" plus "cd"
    // fits in 5. A null source leaves "ab" unchanged, whereas the copy cases expect a null source
    // to empty the destination. The unterminated "abcdef" case expects "abcde", with the last unit
    // inside the capacity turned into a terminator.
    const std::vector<CopyCase<char>> cases = {
        {"ab", 6, "cd", "abcd", UTK_OK},
        {"ab", 5, "cd", "abcd", UTK_OK},
        {"ab", 5, "cdef", "abcd", UTK_ERROR_INVALID_ARGUMENT},
        {"", 4, "abc", "abc", UTK_OK},
        {"ab", 6, nullptr, "ab", UTK_ERROR_INVALID_ARGUMENT},
        {"", 0, "cd", "", UTK_ERROR_INVALID_ARGUMENT},
        {"abcdef", 6, "x", "abcde", UTK_ERROR_INVALID_ARGUMENT},  // dest had no terminator
        {"ab", 5, "\xE4\xB8\xAD", "ab", UTK_ERROR_INVALID_ARGUMENT},
    };
    RunCopyCases(cases, UTK_STRCAT);
    EXPECT_EQ(UTK_STRCAT(nullptr, 8, "x"), UTK_ERROR_INVALID_ARGUMENT);
}

TEST(BoundedCopy, WcsCopyAndCat)
{
    // Capacities are in UTF-16 units: two characters need 3, and a surrogate pair after "a" needs
    // 4, so capacity 3 keeps only "a".
    const std::vector<CopyCase<char16_t>> copies = {
        {u"", 3, u"中文", u"中文", UTK_OK},
        {u"", 2, u"中文", u"中", UTK_ERROR_INVALID_ARGUMENT},
        {u"", 3, u"a\xD83D\xDE00", u"a", UTK_ERROR_INVALID_ARGUMENT},  // no lone high surrogate
        {u"", 4, u"a\xD83D\xDE00", u"a\xD83D\xDE00", UTK_OK},
        {u"", 0, u"x", u"", UTK_ERROR_INVALID_ARGUMENT},
        {u"old", 8, nullptr, u"", UTK_ERROR_INVALID_ARGUMENT},
    };
    RunCopyCases(copies, UTK_WCSCOPY);
    const std::vector<CopyCase<char16_t>> appends = {
        {u"中", 4, u"文", u"中文", UTK_OK},
        {u"中", 3, u"文字", u"中文", UTK_ERROR_INVALID_ARGUMENT},
        {u"ab", 4, u"\xD83D\xDE00", u"ab", UTK_ERROR_INVALID_ARGUMENT},
        {u"abc", 3, u"d", u"ab", UTK_ERROR_INVALID_ARGUMENT},
        {u"ab", 4, nullptr, u"ab", UTK_ERROR_INVALID_ARGUMENT},
    };
    RunCopyCases(appends, UTK_WCSCAT);
    EXPECT_EQ(UTK_WCSCOPY(nullptr, 8, u"x"), UTK_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(UTK_WCSCAT(nullptr, 8, u"x"), UTK_ERROR_INVALID_ARGUMENT);
}

TEST(BoundedCopy, WcsLen)
{
    // Units are counted, so the surrogate pair counts as 2: 2 + 2 = 4.
    EXPECT_EQ(UTK_WCSLEN(u"中文\xD83D\xDE00"), 4u);
    EXPECT_EQ(UTK_WCSLEN(u""), 0u);
    EXPECT_EQ(UTK_WCSLEN(nullptr), 0u);
}

// Reads the four bytes just before the returned pointer; memcpy reads them without assuming
// alignment.
uint32_t PrefixOf(const char16_t* text)
{
    uint32_t bytes;
    std::memcpy(&bytes, reinterpret_cast<const unsigned char*>(text) - sizeof bytes, sizeof bytes);
    return bytes;
}

TEST(SysString, StoresTheByteLengthBeforeTheText)
{
    struct Case {
        char16_t* text;
        std::u16string expected;
    };
    const Case cases[] = {
        {UTK_SysAllocString(u"中文\xD83D\xDE00"), u"中文\xD83D\xDE00"},
        {UTK_SysAllocString(u""), u""},
        {UTK_SysAllocStringLen(u"a\0b", 3), std::u16string(u"a\0b", 3)},  // zeros survive
        {UTK_SysAllocStringLen(u"abcdef", 2), u"ab"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.expected.size()));
        ASSERT_NE(c.text, nullptr);
        // The prefix holds bytes, not units: the first string has 4 units and so a prefix of 8.
        EXPECT_EQ(PrefixOf(c.text), c.expected.size() * 2);
        EXPECT_EQ(UTK_SysStringLen(c.text), c.expected.size());
        EXPECT_EQ(std::u16string(c.text, c.expected.size()), c.expected);
        EXPECT_EQ(c.text[c.expected.size()], u'\0');
        UTK_SysFreeString(c.text);
    }
}

// 0x80000000 units times 2 bytes is 2^32, one more than a 32-bit prefix can hold.
TEST(SysString, NullInNullOut)
{
    EXPECT_EQ(UTK_SysAllocString(nullptr), nullptr);
    EXPECT_EQ(UTK_SysAllocStringLen(nullptr, 4), nullptr);
    EXPECT_EQ(UTK_SysStringLen(nullptr), 0u);
    UTK_SysFreeString(nullptr);
    // A length whose byte count does not fit the prefix is refused.
    EXPECT_EQ(UTK_SysAllocStringLen(u"x", 0x80000000u), nullptr);
}

TEST(ErrorText, EveryCodeHasItsOwnText)
{
    std::set<std::u16string> seen;
    // The loop takes every value from UTK_OK to UTK_ERROR_CONVERSION to be a code, and the values
    // just outside that range, plus 404, must give null.
    for (int32_t code = UTK_OK; code <= UTK_ERROR_CONVERSION; ++code) {
        const char16_t* text = UTK_GetErrorStr(code);
        ASSERT_NE(text, nullptr) << code;
        EXPECT_FALSE(std::u16string(text).empty()) << code;
        EXPECT_TRUE(seen.insert(text).second) << "text used twice, code " << code;
    }
    EXPECT_EQ(std::u16string(UTK_GetErrorStr(UTK_ERROR_OUT_OF_MEMORY)), u"out of memory");
    EXPECT_EQ(std::u16string(UTK_GetErrorStr(UTK_ERROR_INVALID_BASE64)), u"invalid Base64 text");
    for (int32_t unknown : {-1, UTK_ERROR_CONVERSION + 1, 404})
        EXPECT_EQ(UTK_GetErrorStr(unknown), nullptr) << unknown;
}

}  // namespace
