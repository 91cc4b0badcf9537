// A camera's USB descriptors come from its firmware: the walk looking for
// the vendor's extension unit must stay inside whatever bytes it is given.
#include "v4l2/UvcExtensionUnit.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<uint8_t> descriptors(data, data + size);
    velm::dvx::v4l2::Guid guid{};
    for (size_t i = 0; i < guid.size() && i < size; ++i)
        guid[i] = data[size - 1 - i];
    velm::dvx::v4l2::FindExtensionUnit(descriptors, guid, -1);
    velm::dvx::v4l2::FindExtensionUnit(descriptors, guid, size > 0 ? data[0] : 0);
    return 0;
}
