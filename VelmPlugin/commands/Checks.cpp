#include "commands/Checks.h"

#include "plugin/CPlugin.h"

namespace velm {

PlugError RequireInitialised(CPlugin& plugin)
{
    return plugin.Initialised() ? kOk : kNotInitialised;
}

PlugError RequireCameraIndex(int32_t index)
{
    return index == 0 || index == 1 ? kOk : kBadCameraIndex;
}

PlugError RequireOpenCamera(CPlugin& plugin, int32_t index)
{
    CHECK(RequireInitialised(plugin));
    CHECK(RequireCameraIndex(index));
    return plugin.Slot(index).open ? kOk : kNotOpen;
}

}  // namespace velm
