#include "exports/Harvex.h"

#include <cstring>

namespace velm::harvex {

Harvex& Harvex::Instance()
{
    // Destroyed when the library is unloaded, closing a reader left open.
    static Harvex instance(Resources());
    return instance;
}

void CopyOut(const Bytes& bytes, uint8_t* output, int32_t* length)
{
    if (!bytes.empty())
        std::memcpy(output, bytes.data(), bytes.size());
    if (length != nullptr)
        *length = static_cast<int32_t>(bytes.size());
}

}  // namespace velm::harvex
