#include "tools/ClientTables.h"

#include <sstream>

#include "protocol/CommandTable.h"
#include "protocol/PlugErrorText.h"

namespace velm {
namespace {

// The letter velm.js checks an argument's type by.
char TypeLetter(ArgType type)
{
    switch (type) {
    case ArgType::Integer:
        return 'i';
    case ArgType::Real:
        return 'r';
    case ArgType::String:
        return 's';
    case ArgType::Array:
    default:
        return 'a';
    }
}

const char* TypeName(ArgType type)
{
    switch (type) {
    case ArgType::Integer:
        return "integer (32 bits), written without a fraction";
    case ArgType::Real:
        return "number written with a fraction (0.0, not 0)";
    case ArgType::String:
        return "text";
    case ArgType::Array:
    default:
        return "array";
    }
}

const char* ReplyMeaning(ReplyInit init)
{
    switch (init) {
    case ReplyInit::NullText:
        return "text; \"null\" when the command has no value to give";
    case ReplyInit::EmptyText:
        return "text; empty when the command has no value to give";
    case ReplyInit::ZeroInteger:
        return "integer; 0 when the command has no value to give";
    case ReplyInit::ListOnSuccess:
    default:
        return "array; present only when \"error\" is 0";
    }
}

// A JavaScript string in single quotes.
std::string JsText(const char* text)
{
    std::string quoted = "'";
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c == '\'' || *c == '\\')
            quoted += '\\';
        quoted += *c;
    }
    return quoted + "'";
}

// "name:type" for every argument, "?" after one that may be left out.
std::string ArgumentList(const CommandSpec& command)
{
    std::string list;
    for (const ArgSpec& arg : command.args) {
        if (!list.empty())
            list += ' ';
        list += std::string(arg.name) + ':' + TypeLetter(arg.type) + (arg.optional ? "?" : "");
    }
    return list;
}

void WriteCommandReference(std::ostringstream& out, const CommandSpec& command)
{
    out << "### " << command.name << "\n\n";
    out << "Request id " << command.id << ", reply id " << command.id + 1 << ".\n\n";
    if (command.args.empty()) {
        out << "Arguments: none.\n\n";
    } else {
        out << "| Argument | Type | Required |\n|---|---|---|\n";
        for (const ArgSpec& arg : command.args)
            out << "| `" << arg.name << "` | " << TypeName(arg.type) << " | " << (arg.optional ? "no" : "yes")
                << " |\n";
        out << "\n";
    }
    if (command.reply.empty()) {
        out << "Reply members: `id`, `error`.\n\n";
    } else {
        out << "| Reply member | Holds |\n|---|---|\n";
        out << "| `id` | " << command.id + 1 << " |\n| `error` | the code, 0 on success |\n";
        for (const ReplySpec& member : command.reply)
            out << "| `" << member.name << "` | " << ReplyMeaning(member.init) << " |\n";
        out << "\n";
    }
}

}  // namespace

std::string ClientTablesModule()
{
    std::ostringstream out;
    out << "// velm-tables.js: the service's commands and error codes, for velm.js.\n"
           "// Written by write_client_tables from the service's command table and\n"
           "// PlugError texts; do not edit: `cmake --build build --target\n"
           "// client_tables_update` writes it anew.\n\n"
           "// Every command with its id and arguments, as the service checks them:\n"
           "// \"name:type\" with type i (integer), r (real), s (string) or a (array), and\n"
           "// \"?\" after an argument that may be left out.\n"
           "export const PROTOCOL = [\n";
    for (const CommandSpec& command : CommandTable())
        out << "  [" << JsText(command.name) << ", " << command.id << ", " << JsText(ArgumentList(command).c_str())
            << "],\n";
    out << "];\n\n"
           "// PlugError: the code of every reply and event, with what it means.\n"
           "export const PLUG_ERRORS = Object.freeze({\n";
    for (const PlugErrorText& entry : PlugErrorTexts())
        out << "  " << static_cast<int>(entry.code) << ": " << JsText(entry.text) << ",\n";
    out << "});\n";
    return out.str();
}

std::string ProtocolReference()
{
    std::ostringstream out;
    out << "# The VelmPlugin protocol\n\n"
           "<!-- Written by write_client_tables from the service's command table and\n"
           "     PlugError texts; do not edit: `cmake --build build --target\n"
           "     client_tables_update` writes it anew. -->\n\n"
           "A page sends each command as one JSON text message to the command port: an\n"
           "object with `id`, the command's request id, and the command's arguments as\n"
           "members. Its reply carries `id`, the request id + 1, `error`, one of the\n"
           "codes below (0: success), and the command's reply members. A request that\n"
           "fails the check (not JSON, no command of that id, an argument missing or of\n"
           "the wrong type) gets no such reply: it is answered at once with `id` 0 and\n"
           "`error` 5 (2 for an empty message), and so is one that passed the check\n"
           "but could not be queued (`error` 3).\n\n"
           "## Commands\n\n";
    for (const CommandSpec& command : CommandTable())
        WriteCommandReference(out, command);
    out << "## Codes\n\n"
           "Every reply and event carries one of these in `error`.\n\n"
           "| Code | Name | Meaning |\n|---|---|---|\n";
    for (const PlugErrorText& entry : PlugErrorTexts())
        out << "| " << static_cast<int>(entry.code) << " | `" << entry.name << "` | " << entry.text << " |\n";
    return out.str();
}

std::string ClientTablesFault()
{
    int previous = -1;
    for (const CommandSpec& command : CommandTable()) {
        if (command.id <= previous)
            return std::string("command ids out of order at ") + command.name;
        previous = command.id;
    }
    previous = -1;
    for (const PlugErrorText& entry : PlugErrorTexts()) {
        if (static_cast<int>(entry.code) <= previous)
            return std::string("PlugError texts out of order at ") + entry.name;
        if (entry.text == nullptr || entry.text[0] == '\0')
            return std::string("PlugError text empty at ") + entry.name;
        previous = static_cast<int>(entry.code);
    }
    return std::string();
}

}  // namespace velm
