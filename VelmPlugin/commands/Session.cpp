// Session commands: start and end of the device session, version.
#include "commands/Commands.h"
#include "plugin/CPlugin.h"
#include "protocol/Version.h"

namespace velm {

PlugError Cmd_Initialize(CommandCall& call)
{
    return call.Plugin().Initialize();
}

PlugError Cmd_Deinitialize(CommandCall& call)
{
    call.Plugin().Deinitialize();
    return kOk;  // de-initialising always succeeds
}

PlugError Cmd_GetVersion(CommandCall& call)
{
    call.Reply()["version"] = Json::StaticString(kPluginVersion);  // a constant: not copied
    return kOk;
}

}  // namespace velm
