// The library's process-wide state behind the C exports: one reader, the
// card families over it, and the shell every export runs its work in.
#ifndef VELM_KT915P03_SDK_HARVEX_EXPORTS_HARVEX_H
#define VELM_KT915P03_SDK_HARVEX_EXPORTS_HARVEX_H

#include "cards/DeviceTests.h"
#include "cards/Esam.h"
#include "cards/MemoryCards.h"
#include "cards/Mifare.h"
#include "idcard/IdCard.h"
#include "modules/EmbeddedModules.h"
#include "reader/CReader.h"
#include "support/Codes.h"

#include <new>

namespace velm::harvex {

// The modules linked into the library (CMakeLists.txt).
const platform::ResourceTable& Resources();

class Harvex {
public:
    static Harvex& Instance();

    explicit Harvex(const platform::ResourceTable& resources) : modules(resources) {}

    EmbeddedModules modules;
    CReader reader;
    MifareFamily mifare{reader};
    MemoryCardFamily memoryCards{reader};
    EsamFamily esam{reader};
    DeviceTests deviceTests{reader};
    IdCardFamily idCard{reader, modules};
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

#endif  // VELM_KT915P03_SDK_HARVEX_EXPORTS_HARVEX_H
