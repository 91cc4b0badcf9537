// What the C exports of every maker library share, so that each export stays
// a thin shell: no exception crosses the C border (a coded failure returns
// its own code, memory exhaustion and anything unexpected the library's codes
// for them), a null instance gives the library's "invalid handle" code, and
// error texts come from one constant table per library.
//
// Header-only: every library compiles its own copy, so nothing of it is
// shared across a library border at run time.
#ifndef VELM_LIBSDK_COMMON_EXPORTGUARD_H
#define VELM_LIBSDK_COMMON_EXPORTGUARD_H

#include <cstddef>
#include <cstdint>
#include <exception>
#include <new>
#include <type_traits>
#include <utility>

namespace velm::exports {

// The codes a library gives for what is not one of its own failures. They
// differ between libraries (out of memory is 4 in one, 9 in another).
struct CommonCodes {
    int32_t exception;      // anything unexpected
    int32_t invalidHandle;  // a null instance
    int32_t outOfMemory;    // std::bad_alloc
};

// A failure raised inside a library with the public code the export
// returns. Libraries that want their own exception class derive from it.
class CodedFailure : public std::exception {
public:
    explicit CodedFailure(int32_t code) noexcept : code_(code) {}
    int32_t Code() const noexcept { return code_; }
    const char* what() const noexcept override { return "library failure"; }

private:
    int32_t code_;
};

[[noreturn]] inline void Fail(int32_t code)
{
    throw CodedFailure(code);
}

inline void FailUnless(bool condition, int32_t code)
{
    if (!condition)
        Fail(code);
}

// To be called inside a catch block only.
inline int32_t CodeOfCurrentException(const CommonCodes& codes) noexcept
{
    try {
        throw;
    } catch (const CodedFailure& failure) {
        return failure.Code();
    } catch (const std::bad_alloc&) {
        return codes.outOfMemory;
    } catch (...) {
        return codes.exception;
    }
}

// Runs body and returns its code; a body returning nothing succeeds with 0.
template <class Body>
int32_t GuardedCode(const CommonCodes& codes, Body&& body) noexcept
{
    try {
        if constexpr (std::is_void_v<std::invoke_result_t<Body&>>) {
            body();
            return 0;
        } else {
            return body();
        }
    } catch (...) {
        return CodeOfCurrentException(codes);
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

// An export on an instance the caller holds as an opaque pointer.
template <class Instance, class Body>
int32_t GuardedInstance(void* handle, const CommonCodes& codes, Body&& body) noexcept
{
    if (handle == nullptr)
        return codes.invalidHandle;
    Instance& instance = *static_cast<Instance*>(handle);
    return GuardedCode(codes, [&] { return body(instance); });
}

template <class Instance, class... Args>
void* NewInstance(Args&&... args) noexcept
{
    return GuardedPointer([&]() -> void* { return new Instance(std::forward<Args>(args)...); });
}

// The instance's destructor releases whatever still runs.
template <class Instance>
int32_t DeleteInstance(void* handle, const CommonCodes& codes) noexcept
{
    if (handle == nullptr)
        return codes.invalidHandle;
    delete static_cast<Instance*>(handle);
    return 0;
}

// One row of a library's error-text table.
struct ErrorText {
    int32_t code;
    const char16_t* text;
};

// The text of the first row with that code, null for a code not in the table.
template <size_t N>
constexpr const char16_t* FindErrorText(const ErrorText (&table)[N], int32_t code) noexcept
{
    for (const ErrorText& row : table) {
        if (row.code == code)
            return row.text;
    }
    return nullptr;
}

// For a static_assert beside each table: a repeated code would hide a row.
template <size_t N>
constexpr bool CodesAreUnique(const ErrorText (&table)[N]) noexcept
{
    for (size_t i = 0; i < N; ++i) {
        for (size_t j = i + 1; j < N; ++j) {
            if (table[i].code == table[j].code)
                return false;
        }
    }
    return true;
}

}  // namespace velm::exports

#endif  // VELM_LIBSDK_COMMON_EXPORTGUARD_H
