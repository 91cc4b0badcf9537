// Any bytes a driver hands over as a photo bitmap: read within bounds, and
// when accepted, every pixel row lies inside the buffer.
#include "readers/DriverBitmap.h"

#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> buffer(data, data + size);
    velm::kad::DriverBitmap bitmap;
    if (velm::kad::TurnUpright(buffer.data(), buffer.size(), &bitmap)) {
        const size_t stride = (static_cast<size_t>(bitmap.width) * 24 + 31) / 32 * 4;
        volatile uint8_t sink = 0;
        for (int32_t row = 0; row < bitmap.height; ++row)
            sink = sink ^ bitmap.pixels[stride * row + stride - 1];
    }
    return 0;
}
