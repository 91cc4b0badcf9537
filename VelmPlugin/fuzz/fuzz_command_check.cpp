// Feeds arbitrary bytes to the command check and, for what passes, to the
// worker's run of the command, as a page could.
#include <cstddef>
#include <cstdint>
#include <string>

#include "commands/CommandCall.h"
#include "plugin/CPlugin.h"
#include "protocol/CommandCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string message(reinterpret_cast<const char*>(data), size);
    int32_t id = -1;
    // ID_Initialize and ID_QueryDeviceID start real devices: the check is what matters for them.
    if (velm::CheckCommand(message.empty() ? nullptr : &message[0], message.size(), &id) == velm::kOk && id != 1 &&
        id != 106) {
        velm::CPlugin plugin;
        velm::RunCommand(*velm::FindCommand(id), message.c_str(), plugin);
    }
    return 0;
}
