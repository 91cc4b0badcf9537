// The command check: what a message must be before it may be queued.
#ifndef VELM_VELMPLUGIN_PROTOCOL_COMMANDCHECK_H
#define VELM_VELMPLUGIN_PROTOCOL_COMMANDCHECK_H

#include <cstddef>
#include <cstdint>

#include "protocol/Arguments.h"
#include "protocol/CommandTable.h"
#include "protocol/PlugError.h"

namespace velm {

// Checks a message against the command table: JSON object, integer "id"
// naming a command, every argument it needs of the type it needs. Every
// backslash of the text is first rewritten as a forward slash, in place;
// the rewritten text is what gets queued. Gives kOk and the id, else
// kValueMissing (no data) or kMalformed. The members read stay in
// arguments (the worker runs the command from them).
PlugError CheckCommand(char* text, size_t length, int32_t* id, Arguments* arguments);
PlugError CheckCommand(char* text, size_t length, int32_t* id);

// Whether a member (null: absent) satisfies an argument of the table.
bool ArgumentAccepted(const ArgSpec& arg, const JsonItem* value);

}  // namespace velm

#endif  // VELM_VELMPLUGIN_PROTOCOL_COMMANDCHECK_H
