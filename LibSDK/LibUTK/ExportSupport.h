// What the C exports share: turning exceptions into codes and copying
// results into blocks the caller frees with UTK_Free.
#ifndef VELM_LIBSDK_LIBUTK_EXPORTSUPPORT_H
#define VELM_LIBSDK_LIBUTK_EXPORTSUPPORT_H

#include "Errors.h"
#include "common/LibUTK.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

namespace velm::utk {

// To be called inside a catch block only.
inline int32_t CodeOfCurrentException() noexcept
{
    try {
        throw;
    } catch (const Error& error) {
        return error.Code();
    } catch (const std::bad_alloc&) {
        return UTK_ERROR_OUT_OF_MEMORY;
    } catch (...) {
        return UTK_ERROR_EXCEPTION;
    }
}

template <class Body>
int32_t GuardedCode(Body&& body) noexcept
{
    try {
        return body();
    } catch (...) {
        return CodeOfCurrentException();
    }
}

// Null on any failure, for exports whose only failure signal is null.
template <class Body>
auto GuardedPointer(Body&& body) noexcept -> decltype(body())
{
    try {
        return body();
    } catch (...) {
        return nullptr;
    }
}

// A zero-terminated copy in a block of UTK_Alloc.
template <class Char>
Char* CopyToBlock(const std::basic_string<Char>& text)
{
    auto* block = static_cast<Char*>(std::calloc(text.size() + 1, sizeof(Char)));
    if (block == nullptr)
        throw std::bad_alloc();
    std::memcpy(block, text.data(), text.size() * sizeof(Char));
    return block;
}

}  // namespace velm::utk

#endif  // VELM_LIBSDK_LIBUTK_EXPORTSUPPORT_H
