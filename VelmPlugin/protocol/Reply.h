// Reply text: every reply is in the layout of jsoncpp's styled writer (indented,
// one member per line, members sorted by name, a final newline).
#ifndef VELM_VELMPLUGIN_PROTOCOL_REPLY_H
#define VELM_VELMPLUGIN_PROTOCOL_REPLY_H

#include <json/value.h>

#include <cstdint>
#include <string>

namespace velm {

std::string StyledJson(const Json::Value& value);
// A command's reply: its members with "id" and "error" set (in their places
// among the others, as if they had been set in the object).
std::string StyledReply(const Json::Value& members, int32_t id, int32_t error);
// The same written over text, whose room it keeps.
void StyledReply(const Json::Value& members, int32_t id, int32_t error, std::string& text);
// {"id": 0, "error": code}: the answer to a message that failed the check.
std::string CheckFailureReply(int32_t code);

}  // namespace velm

#endif  // VELM_VELMPLUGIN_PROTOCOL_REPLY_H
