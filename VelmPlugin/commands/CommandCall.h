// One command on its way through the worker: the page's arguments (texts
// already converted to UTF-16), the device state and the reply being built.
#ifndef VELM_VELMPLUGIN_COMMANDS_COMMANDCALL_H
#define VELM_VELMPLUGIN_COMMANDS_COMMANDCALL_H

#include <json/value.h>

#include <map>
#include <string>
#include <vector>

#include "protocol/Arguments.h"
#include "protocol/CommandTable.h"

namespace velm {

class CPlugin;

class CommandCall {
public:
    CommandCall(const CommandSpec& row, const Arguments& arguments, CPlugin& plugin, Json::Value& reply)
        : row_(row), arguments_(arguments), plugin_(plugin), reply_(reply)
    {
    }

    // Converts every text argument; kTextConversion when one cannot be.
    PlugError ConvertTexts();

    bool Has(const char* name) const { return arguments_.Has(name); }
    int32_t Int(const char* name, int32_t fallback = 0) const;
    double Real(const char* name, double fallback = 0.0) const;
    const std::string& Utf8(const char* name) const;
    const std::u16string& Text(const char* name) const;
    const std::vector<JsonItem>& Items(const char* name) const;
    // The request as the page sent it (backslashes made slashes), for the
    // commands whose row keeps it; empty for others.
    const std::string& RequestText() const { return arguments_.Source(); }

    // "ID_Name() Start, Label: value, ..." as the main log shows it.
    std::string StartLine() const;
    // Its part after "ID_Name() Start": ", Label: value" for each argument given.
    std::string ShownArguments() const;

    const CommandSpec& Row() const { return row_; }
    CPlugin& Plugin() { return plugin_; }
    Json::Value& Reply() { return reply_; }

private:
    const CommandSpec& row_;
    const Arguments& arguments_;
    CPlugin& plugin_;
    Json::Value& reply_;
    std::map<std::string, std::u16string> texts_;
};

// Runs one command on the worker: reply skeleton, start line, handler, end
// line, reply members. Gives the styled reply text.
std::string RunCommand(const CommandSpec& row, const Arguments& arguments, CPlugin& plugin);
// The same written over replyText, whose room it keeps.
void RunCommand(const CommandSpec& row, const Arguments& arguments, CPlugin& plugin, std::string& replyText);
// The same from the message text (null: no arguments).
std::string RunCommand(const CommandSpec& row, const char* text, CPlugin& plugin);

}  // namespace velm

#endif  // VELM_VELMPLUGIN_COMMANDS_COMMANDCALL_H
