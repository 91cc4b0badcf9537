/*
 * Argument and state checks for the command handlers: each returns kOk or the error it was given,
 * so a handler chains them with RETURN_IF_ERROR and stops at the first failure.
 */
#include "commands/Checks.h"

#include <algorithm>

#include "commands/CommandCall.h"
#include "plugin/CPlugin.h"

namespace velm {

PlugError RequireRange(int32_t value, int32_t low, int32_t high, PlugError error)
{
    return low <= value && value <= high ? kOk : error;
}

PlugError RequireOneOf(int32_t value, std::initializer_list<int32_t> allowed, PlugError error)
{
    // An empty list rejects every value.
    return std::find(allowed.begin(), allowed.end(), value) != allowed.end() ? kOk : error;
}

PlugError RequireTexts(const CommandCall& call, std::initializer_list<const char*> names, PlugError error)
{
    // Utf8 gives an empty string for a missing or non-text argument, so both fail here.
    for (const char* name : names)
        if (call.Utf8(name).empty())
            return error;
    return kOk;
}

PlugError RequireRegion(double left, double top, double right, double bottom, double limit, PlugError error)
{
    // Strict comparisons reject a zero-width region (left 5, right 5) and any NaN edge.
    const bool inside = 0.0 <= left && left < right && right <= limit && 0.0 <= top && top < bottom && bottom <= limit;
    return inside ? kOk : error;
}

PlugError RequireInitialised(CPlugin& plugin)
{
    return plugin.Initialised() ? kOk : kNotInitialised;
}

PlugError RequireCameraIndex(int32_t index)
{
    return RequireOneOf(index, {0, 1}, kBadCameraIndex);
}

PlugError RequireOpenCamera(CPlugin& plugin, int32_t index)
{
    RETURN_IF_ERROR(RequireInitialised(plugin));
    // Checked before Slot, so Slot is only indexed with 0 or 1; an uninitialised plugin reports
    // kNotInitialised first.
    RETURN_IF_ERROR(RequireCameraIndex(index));
    return plugin.Slot(index).open ? kOk : kNotOpen;
}

}  // namespace velm
