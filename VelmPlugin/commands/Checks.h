// Checks the command handlers share: each gives kOk or the reply's error.
#ifndef VELM_PLUGIN_CHECKS_H
#define VELM_PLUGIN_CHECKS_H

#include <cstddef>
#include <cstdint>

#include "protocol/LibraryResults.h"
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

PlugError RequireInitialised(CPlugin& plugin);
// Camera index of the commands that address one of the two slots.
PlugError RequireCameraIndex(int32_t index);
// Initialised, a valid camera index, that camera open.
PlugError RequireOpenCamera(CPlugin& plugin, int32_t index);

}  // namespace velm

#endif
