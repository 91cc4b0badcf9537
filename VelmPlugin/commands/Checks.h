// Checks the command handlers share: each gives kOk or the reply's error.
#ifndef VELM_PLUGIN_CHECKS_H
#define VELM_PLUGIN_CHECKS_H

#include <cstddef>
#include <cstdint>

#include "protocol/PlugError.h"

namespace velm {

class CPlugin;

// Returns the error of a failed check from the handler.
#define CHECK(expression)                        \
    do {                                         \
        const PlugError checked_ = (expression); \
        if (checked_ != kOk)                     \
            return checked_;                     \
    } while (false)

// One row of a library's result table: its code and the reply's error.
struct CodeMapping {
    int32_t library;
    PlugError plug;
};

// The reply's error for a library result: the row's, or kFailed for a code
// the table does not name.
template <size_t N>
PlugError Mapped(const CodeMapping (&table)[N], int32_t result)
{
    for (const CodeMapping& entry : table)
        if (entry.library == result)
            return entry.plug;
    return kFailed;
}

PlugError RequireInitialised(CPlugin& plugin);
// Camera index of the commands that address one of the two slots.
PlugError RequireCameraIndex(int32_t index);
// Initialised, a valid camera index, that camera open.
PlugError RequireOpenCamera(CPlugin& plugin, int32_t index);

}  // namespace velm

#endif
