// Bounded string copies for 8-bit (UTF-8) and UTF-16 text. The capacity
// counts units with the terminator; the result is always terminated when
// there is room for the terminator, and a cut never leaves half a UTF-8
// sequence or a lone high surrogate at the end.
#ifndef VELM_LIBSDK_LIBUTK_BOUNDEDCOPY_H
#define VELM_LIBSDK_LIBUTK_BOUNDEDCOPY_H

#include "common/LibUTK.h"

#include <cstddef>
#include <cstdint>

namespace velm::utk {

namespace detail {

// Length of `text` once an incomplete character at its end is dropped.
inline size_t WholeCharacters(const char* text, size_t length)
{
    size_t start = length;
    while (start > 0 && length - start < 4 && (static_cast<unsigned char>(text[start - 1]) & 0xC0) == 0x80)
        --start;
    if (start == 0)
        return length;
    unsigned char lead = static_cast<unsigned char>(text[start - 1]);
    size_t expected = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    size_t present = length - start + 1;
    return present < expected ? start - 1 : length;
}

inline size_t WholeCharacters(const char16_t* text, size_t length)
{
    if (length > 0 && text[length - 1] >= 0xD800 && text[length - 1] <= 0xDBFF)
        return length - 1;
    return length;
}

}  // namespace detail

template <class Char>
int32_t BoundedCopy(Char* dest, size_t capacity, const Char* src)
{
    if (dest == nullptr || capacity == 0)
        return UTK_ERROR_INVALID_ARGUMENT;
    if (src == nullptr) {
        dest[0] = 0;
        return UTK_ERROR_INVALID_ARGUMENT;
    }
    size_t length = 0;
    for (; length + 1 < capacity && src[length] != 0; ++length)
        dest[length] = src[length];
    if (src[length] == 0) {
        dest[length] = 0;
        return UTK_OK;
    }
    dest[detail::WholeCharacters(dest, length)] = 0;
    return UTK_ERROR_INVALID_ARGUMENT;
}

template <class Char>
int32_t BoundedAppend(Char* dest, size_t capacity, const Char* src)
{
    if (dest == nullptr || capacity == 0)
        return UTK_ERROR_INVALID_ARGUMENT;
    size_t used = 0;
    while (used < capacity && dest[used] != 0)
        ++used;
    if (used == capacity) {  // no terminator within the buffer: it is cut where it ends
        dest[capacity - 1] = 0;
        return UTK_ERROR_INVALID_ARGUMENT;
    }
    if (src == nullptr)
        return UTK_ERROR_INVALID_ARGUMENT;
    return BoundedCopy(dest + used, capacity - used, src);
}

template <class Char>
size_t TextLength(const Char* text)
{
    size_t length = 0;
    if (text != nullptr) {
        while (text[length] != 0)
            ++length;
    }
    return length;
}

}  // namespace velm::utk

#endif  // VELM_LIBSDK_LIBUTK_BOUNDEDCOPY_H
