// The command table: one row per page command.
//
// A row names the command, its arguments with their types, the reply members
// beyond "id" and "error", and its handler. The command check, the dispatch,
// the start and end log lines and the reply skeleton are all read from here,
// so they cannot disagree.
#ifndef VELM_VELMPLUGIN_PROTOCOL_COMMANDTABLE_H
#define VELM_VELMPLUGIN_PROTOCOL_COMMANDTABLE_H

#include <cstdint>
#include <string>
#include <vector>

#include "protocol/PlugError.h"

namespace velm {

class CommandCall;

enum class ArgType { Integer, Real, String, Array };

// How the start line shows a value: as written, or only its size for bulky
// or personal data (Base64 images, fingerprint features).
enum class LogAs { Value, Size };

struct ArgSpec {
    const char* name;
    ArgType type;
    bool optional;
    std::string label;  // in the start line: "Label: value"
    LogAs logAs;
};

enum class ReplyInit {
    NullText,       // a text member that reads "null" until the command sets it
    EmptyText,      // a text member that starts empty
    ZeroInteger,    // an integer member always present, 0 unless set
    ListOnSuccess,  // an array member present only when "error" is 0
};

struct ReplySpec {
    const char* name;
    ReplyInit init;
};

using CommandHandler = PlugError (*)(CommandCall& call);

struct CommandSpec {
    int32_t id;
    const char* name;
    std::vector<ArgSpec> args;
    std::vector<ReplySpec> reply;
    CommandHandler handler;  // null: not available in this build (answers error 1)
    bool keepsText = false;  // the handler reads the whole request text (CommandCall::RequestText)
};

// The row of a command id, or null for an id that names no command.
const CommandSpec* FindCommand(int32_t id);
const std::vector<CommandSpec>& CommandTable();

}  // namespace velm

#endif  // VELM_VELMPLUGIN_PROTOCOL_COMMANDTABLE_H
