/*
 * Maps each LibUTK result code to a constant English text, stored in both UTF-16 and UTF-8 in one
 * table that is searched linearly. ErrorText returns null for a code not in the table, while
 * ErrorTextUtf8 falls back to "unknown error". Error builds its what() message from the UTF-8
 * text.
 */
#include "Errors.h"

#include "common/LibUTK.h"

#include <iterator>

namespace velm::utk {

namespace {

struct ErrorEntry {
    int32_t code;
    const char16_t* text;
    const char* textUtf8;
};

// Both spellings side by side so they cannot drift apart.
#define UTK_ERROR_ENTRY(code, text) \
    {                               \
        code, u"" text, text        \
    }
// u"" placed before a plain literal makes the whole literal char16_t. The table has 14 entries; if
// a code appeared twice, only its first entry would ever be found.
constexpr ErrorEntry kErrorTable[] = {
    UTK_ERROR_ENTRY(UTK_OK, "success"),
    UTK_ERROR_ENTRY(UTK_ERROR_EXCEPTION, "unexpected internal failure"),
    UTK_ERROR_ENTRY(UTK_ERROR_INVALID_HANDLE, "invalid handle"),
    UTK_ERROR_ENTRY(UTK_ERROR_INVALID_ARGUMENT, "invalid argument"),
    UTK_ERROR_ENTRY(UTK_ERROR_OUT_OF_MEMORY, "out of memory"),
    UTK_ERROR_ENTRY(UTK_ERROR_INVALID_BASE64, "invalid Base64 text"),
    UTK_ERROR_ENTRY(UTK_ERROR_FILE_OPEN, "the file could not be opened or read"),
    UTK_ERROR_ENTRY(UTK_ERROR_INVALID_URL, "not an http:// or https:// address"),
    UTK_ERROR_ENTRY(UTK_ERROR_THREAD, "a thread could not be started"),
    UTK_ERROR_ENTRY(UTK_ERROR_CONNECT, "the server could not be reached"),
    UTK_ERROR_ENTRY(UTK_ERROR_TIMEOUT, "the transfer timed out"),
    UTK_ERROR_ENTRY(UTK_ERROR_TRANSFER, "the transfer failed"),
    UTK_ERROR_ENTRY(UTK_ERROR_ABORTED, "the upload was aborted"),
    UTK_ERROR_ENTRY(UTK_ERROR_CONVERSION, "the text could not be converted"),
};
#undef UTK_ERROR_ENTRY

// Returns the first entry whose code matches, or null.
const ErrorEntry* FindError(int32_t code) noexcept
{
    for (const ErrorEntry& entry : kErrorTable) {
        if (entry.code == code)
            return &entry;
    }
    return nullptr;
}

}  // namespace

// The code is kept even when it is unknown; what() then reads "unknown error".
Error::Error(int32_t code) : std::runtime_error(ErrorTextUtf8(code)), code_(code) {}

const char16_t* ErrorText(int32_t code) noexcept
{
    const ErrorEntry* entry = FindError(code);
    return entry ? entry->text : nullptr;
}

const char* ErrorTextUtf8(int32_t code) noexcept
{
    const ErrorEntry* entry = FindError(code);
    return entry ? entry->textUtf8 : "unknown error";
}

}  // namespace velm::utk
