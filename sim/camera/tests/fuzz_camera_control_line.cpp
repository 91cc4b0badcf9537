// The control socket hands any datagram of the user's programs to the
// parser: whatever the bytes, it answers a command or a reason.
#include "control/ControlCommand.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    const velm::sim::camera::control::ParsedCommand parsed = velm::sim::camera::control::ParseControlLine(line);
    if (parsed.ok == parsed.error.empty())
        return 0;
    std::abort();  // a command is either accepted or refused with a reason
}
