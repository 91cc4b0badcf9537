// The barcode worker's reading, fed whatever a page may send as an image:
// the first 32 bytes choose the region (four reals, taken as they come,
// so that regions outside the image and non-numbers are tried too), the
// rest is the image. A repeat of the last image follows each reading.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "worker/Reading.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A few bytes of PNG can describe a huge plain image: small bounds keep
    // each run short (the worker's own readings are bounded in time by
    // the library instead).
    static velm::bcx::Reading* reading = new velm::bcx::Reading(1600, 2);
    velm::bcx::link::ReadRequest request{};
    request.magic = velm::bcx::link::kRequestMagic;
    request.left = 0.0;
    request.top = 0.0;
    request.right = 100.0;
    request.bottom = 100.0;
    if (size >= 32 && (data[0] & 1) != 0) {
        std::memcpy(&request.left, data, 8);
        std::memcpy(&request.top, data + 8, 8);
        std::memcpy(&request.right, data + 16, 8);
        std::memcpy(&request.bottom, data + 24, 8);
        data += 32;
        size -= 32;
    }
    const std::vector<uint8_t> bytes(data, data + size);
    std::vector<velm::bcx::Code> codes;
    reading->Run(request, bytes, &codes);
    request.flags = velm::bcx::link::kRepeat;
    reading->Run(request, {}, &codes);
    return 0;
}
