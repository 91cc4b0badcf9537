// The library's process-wide state behind the C exports: one reader, the
// card families over it, and the shell every export runs its work in.
#ifndef VELM_HARVEX_HARVEX_H
#define VELM_HARVEX_HARVEX_H

#include "cards/DeviceTests.h"
#include "cards/Esam.h"
#include "cards/MemoryCards.h"
#include "cards/Mifare.h"
#include "reader/CReader.h"
#include "support/Codes.h"

#include <new>

namespace velm::harvex {

class Harvex {
public:
    static Harvex& Instance();

    CReader reader;
    MifareFamily mifare {reader};
    MemoryCardFamily memoryCards {reader};
    EsamFamily esam {reader};
    DeviceTests deviceTests {reader};
};

// Runs an export's work: no exception leaves the library, and a failure's
// code is kept as the last error.
template <class Body>
int32_t Guarded(Body&& body) noexcept
{
    CReader& reader = Harvex::Instance().reader;
    try {
        return reader.Fail(body(reader));
    } catch (...) {
        return reader.Fail(kFailed);
    }
}

// As Guarded, for an export that takes the reader's handle.
template <class Body>
int32_t WithHandle(int32_t handle, Body&& body) noexcept
{
    return Guarded([&](CReader& reader) {
        int32_t checked = reader.CheckHandle(handle);
        return checked != kOk ? checked : body(reader);
    });
}

// Copies bytes to a caller's buffer and, when given, their count.
void CopyOut(const Bytes& bytes, uint8_t* output, int32_t* length);

}  // namespace velm::harvex

#endif
