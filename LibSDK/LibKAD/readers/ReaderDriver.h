// The frame every reader back-end shares: its driver loaded from the DIDUD
// folder beside LibKAD for one read, every function of its list resolved by
// name, and the driver released at the end of the read whatever happened.
//
// A back-end lists its driver's functions once, name and signature together,
// in a class of its own:
//
//     struct TermbDriver : ReaderDriver {
//         using ReaderDriver::ReaderDriver;
//         DriverFunction<int32_t(int32_t)> CVR_InitComm{*this, "CVR_InitComm"};
//         DriverFunction<int32_t()> CVR_CloseComm{*this, "CVR_CloseComm"};
//     };
//
// Making one loads the driver, then resolves the functions in the order
// listed; a missing one fails the read.
#ifndef VELM_LIBSDK_LIBKAD_READERS_READERDRIVER_H
#define VELM_LIBSDK_LIBKAD_READERS_READERDRIVER_H

#include "CardRecords.h"
#include "common/LibUTK.h"
#include "platform/DynamicLibrary.h"

#include <string>

namespace velm::kad {

// What a back-end gets from the instance for a read.
struct ReadContext {
    std::string moduleDir;  // LibKAD's folder, without a trailing '/'
    UTK_LOG log = nullptr;
};

class ReaderDriver {
public:
    // Loads moduleDir + relativePath. Fails with KAD_ERROR_LOAD_DRIVER after
    // "KAD::<backend>::LoadLibraryEx(<path>) error: <errno>".
    ReaderDriver(const ReadContext& context, const char16_t* backend, const char* relativePath);
    ~ReaderDriver() = default;  // releases the driver
    ReaderDriver(const ReaderDriver&) = delete;
    ReaderDriver& operator=(const ReaderDriver&) = delete;

    // The address of one function of the driver. A missing one releases
    // the driver and fails with KAD_ERROR_DRIVER_FUNCTION after
    // "KAD::<backend>::GetProcAddress() error: <code>".
    void* Resolve(const char* name);

    // One line "KAD::<backend>::<message>" with the printf-style values.
    void Log(const char16_t* message, ...) const;
    UTK_LOG LogHandle() const { return log_; }
    const std::u16string& Backend() const { return backend_; }

private:
    UTK_LOG log_;
    std::u16string backend_;
    platform::DynamicLibrary library_;
};

// One function of a driver: its exported name and its C signature together,
// resolved when it is made (see above).
template <class Signature>
class DriverFunction;

template <class Result, class... Args>
class DriverFunction<Result(Args...)> {
public:
    DriverFunction(ReaderDriver& driver, const char* name)
        : function_(reinterpret_cast<Result (*)(Args...)>(driver.Resolve(name)))
    {
    }

    Result operator()(Args... args) const { return function_(args...); }

private:
    Result (*function_)(Args...);
};

// The text getters of the "hs" drivers: (buffer, length in bytes).
using TextGetter = DriverFunction<int32_t(char16_t*, int32_t*)>;
// Clears a 520-byte buffer, asks the driver and copies what it wrote into
// the record field (at most 63 characters).
void CopyDriverText(const TextGetter& getter, Field& field);

// Getbase64JpgData of the "hs" drivers: (buffer, length in bytes).
using PhotoGetter = DriverFunction<int32_t(char*, int32_t*)>;
// Asks for the Base64 JPEG photo in a buffer large enough for the largest
// photo a driver makes. Fails with KAD_ERROR_OUT_OF_MEMORY (after the
// back-end's "UTK_Alloc(%d) error: Out Of Memory" line) when it cannot be
// had; a driver that gives no text leaves the photo null.
void TakeBase64Photo(const ReaderDriver& driver, const PhotoGetter& getter, PhotoText& photo);

}  // namespace velm::kad

#endif  // VELM_LIBSDK_LIBKAD_READERS_READERDRIVER_H
