// The frame every reader back-end shares: its driver loaded from the DIDUD
// folder beside LibKAD for one read, every function of its list resolved by
// name into the entry-point table, and the driver released at the end of the
// read whatever happened.
#pragma once

#include "CardRecords.h"
#include "common/LibUTK.h"
#include "platform/DynamicLibrary.h"

#include <cstddef>
#include <string>
#include <vector>

namespace velm::kad {

// What a back-end gets from the instance for a read.
struct ReadContext {
    std::string moduleDir; // LibKAD's folder, without a trailing '/'
    UTK_LOG log = nullptr;
};

class ReaderDriver {
public:
    // Loads moduleDir + relativePath. Fails with KAD_ERROR_LOAD_DRIVER after
    // "KAD::<backend>::LoadLibraryEx(<path>) error: <errno>".
    ReaderDriver(const ReadContext &context, const char16_t *backend, const char *relativePath);
    ~ReaderDriver() = default; // releases the driver
    ReaderDriver(const ReaderDriver &) = delete;
    ReaderDriver &operator=(const ReaderDriver &) = delete;

    // Fills one slot per name, in order. One missing name releases the
    // driver and fails with KAD_ERROR_DRIVER_FUNCTION after
    // "KAD::<backend>::GetProcAddress() error: <code>".
    template <size_t N>
    void Resolve(const char *const (&names)[N])
    {
        Resolve(names, N);
    }

    template <class F>
    F Fn(size_t slot) const
    {
        return reinterpret_cast<F>(slots_.at(slot));
    }

    // One line "KAD::<backend>::<message>" with the printf-style values.
    void Log(const char16_t *message, ...) const;
    UTK_LOG LogHandle() const { return log_; }
    const std::u16string &Backend() const { return backend_; }

private:
    void Resolve(const char *const *names, size_t count);

    UTK_LOG log_;
    std::u16string backend_;
    platform::DynamicLibrary library_;
    std::vector<void *> slots_;
};

// The text getters of the "hs" drivers: (buffer, length in bytes).
using TextGetter = int32_t (*)(char16_t *, int32_t *);
// Clears a 520-byte buffer, asks the driver and copies what it wrote into
// the record field (at most 63 characters).
void CopyDriverText(TextGetter getter, Field &field);

// Getbase64JpgData of the "hs" drivers: (buffer, length in bytes).
using PhotoGetter = int32_t (*)(char *, int32_t *);
// Asks for the Base64 JPEG photo in a buffer large enough for the largest
// photo a driver makes. Fails with KAD_ERROR_OUT_OF_MEMORY (after the
// back-end's "UTK_Alloc(%d) error: Out Of Memory" line) when it cannot be
// had; a driver that gives no text leaves the photo null.
void TakeBase64Photo(const ReaderDriver &driver, PhotoGetter getter, PhotoText &photo);

} // namespace velm::kad
