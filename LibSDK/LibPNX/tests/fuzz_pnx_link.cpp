// The link's dispatch on a started handle, fed whatever the peer might send:
// replies, notifications, wrong types, text that is not JSON at all.
#include <cstddef>
#include <cstdint>
#include <string>

#include "SignPen.h"
#include "common/LibPNX.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static velm::pnx::SignPen* pen = [] {
        auto* created = new velm::pnx::SignPen();
        created->Startup(3, nullptr, u"/tmp");
        return created;
    }();
    std::string text(reinterpret_cast<const char*>(data), size);
    velm::pnx::SignPen::OnLink(velm::kClwsMessage, text.data(), static_cast<uint32_t>(text.size()), pen);
    return 0;
}
