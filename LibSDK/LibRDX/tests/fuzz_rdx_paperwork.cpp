// The paperwork fields read off any text: the first byte chooses the type.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Paperwork.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    velm::rdx::PaperworkFields(data[0] % 5, text);
    return 0;
}
