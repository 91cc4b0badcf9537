// Checks the command handlers share: each gives kOk or the reply's error,
// so that a handler reads as a list of checks followed by its work:
//
//     RETURN_IF_ERROR(RequireOpenCamera(call.Plugin(), 0));
//     RETURN_IF_ERROR(RequireOneOf(call.Int("wide"), {1, 2}, kBadScanWide));
#ifndef VELM_VELMPLUGIN_COMMANDS_CHECKS_H
#define VELM_VELMPLUGIN_COMMANDS_CHECKS_H

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "protocol/LibraryResults.h"
#include "protocol/PlugError.h"

namespace velm {

class CommandCall;
class CPlugin;

// Returns from the handler with the error of a check that failed.
#define RETURN_IF_ERROR(expression)              \
    do {                                         \
        const PlugError checked_ = (expression); \
        if (checked_ != kOk)                     \
            return checked_;                     \
    } while (false)

// The former name of RETURN_IF_ERROR, still used by the camera commands.
#define CHECK(expression) RETURN_IF_ERROR(expression)

// ---- Values of the request -------------------------------------------------

// The value lies in low to high, both included.
PlugError RequireRange(int32_t value, int32_t low, int32_t high, PlugError error);
// The value is one of those listed.
PlugError RequireOneOf(int32_t value, std::initializer_list<int32_t> allowed, PlugError error);
// Each named text argument is there and not empty (checked in the order named).
PlugError RequireTexts(const CommandCall& call, std::initializer_list<const char*> names,
                       PlugError error = kValueMissing);
// left < right and top < bottom, every edge within 0 to limit.
PlugError RequireRegion(double left, double top, double right, double bottom, double limit, PlugError error);

// ---- State of the service --------------------------------------------------

PlugError RequireInitialised(CPlugin& plugin);
// Camera index of the commands that address one of the two slots.
PlugError RequireCameraIndex(int32_t index);
// Initialised, a valid camera index, that camera open.
PlugError RequireOpenCamera(CPlugin& plugin, int32_t index);

}  // namespace velm

#endif  // VELM_VELMPLUGIN_COMMANDS_CHECKS_H
