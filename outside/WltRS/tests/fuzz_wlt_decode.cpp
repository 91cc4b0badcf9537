// The coded photo comes from the card. The full decoder stops at the check
// value, so the payload decoder is also driven directly.
#include "PhotoCodec.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> dib;
    velm::wlt::DecodePhoto(data, size, &dib);
    if (size >= 1) {
        dib.clear();
        velm::wlt::DecodePayload(data + 1, size - 1, data[0], &dib);
        if (dib.size() != velm::wlt::kDibSize)
            __builtin_trap();
    }
    return 0;
}
