// Command handlers, grouped by domain into files of this folder. Each
// returns the reply's "error" and may set reply members.
#ifndef VELM_PLUGIN_COMMANDS_H
#define VELM_PLUGIN_COMMANDS_H

#include "commands/CommandCall.h"

namespace velm {

// Session.cpp
PlugError Cmd_Deinitialize(CommandCall& call);
PlugError Cmd_GetVersion(CommandCall& call);

}  // namespace velm

#endif
