/*
 * Decides whether a message may be queued: rewrites backslashes, parses the message, looks up its
 * integer id in the command table and tests each listed argument for presence and kind.
 */
#include "protocol/CommandCheck.h"

#include <algorithm>

namespace velm {

bool ArgumentAccepted(const ArgSpec& arg, const JsonItem* value)
{
    // An absent member passes only if optional; a present one must match its kind exactly, so 3.0
    // fails an Integer argument and 3 fails a Real one.
    if (value == nullptr)
        return arg.optional;
    switch (arg.type) {
    case ArgType::Integer:
        return value->kind == JsonKind::Integer;
    case ArgType::Real:
        return value->kind == JsonKind::Real;
    case ArgType::String:
        return value->kind == JsonKind::String;
    case ArgType::Array:
        return value->kind == JsonKind::Array;
    }
    return false;
}

PlugError CheckCommand(char* text, size_t length, int32_t* id, Arguments* arguments)
{
    try {
        if (text == nullptr || length == 0)
            return kValueMissing;
        std::replace(text, text + length, '\\', '/');
        if (!arguments->Parse(text, length))
            return kMalformed;
        const JsonItem* idMember = arguments->Find("id");
        if (idMember == nullptr || idMember->kind != JsonKind::Integer)
            return kMalformed;
        *id = idMember->integer;
        // An id the table lacks counts as malformed.
        const CommandSpec* command = FindCommand(*id);
        if (command == nullptr)
            return kMalformed;
        for (const ArgSpec& arg : command->args)
            if (!ArgumentAccepted(arg, arguments->Find(arg.name)))
                return kMalformed;
        if (command->keepsText)
            arguments->KeepSource(text, length);
        return kOk;
    } catch (...) {
        // Any exception, an allocation failure included, becomes kMalformed.
        return kMalformed;
    }
}

PlugError CheckCommand(char* text, size_t length, int32_t* id)
{
    Arguments arguments;
    return CheckCommand(text, length, id, &arguments);
}

}  // namespace velm
