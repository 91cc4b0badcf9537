#include "plugin/CPlugin.h"

namespace velm {

PlugError CPlugin::Deinitialize()
{
    if (!initialised_)
        return kOk;
    initialised_ = false;
    return kOk;
}

}  // namespace velm
