// Reply text: every reply is in the layout of jsoncpp's styled writer (indented,
// one member per line, members sorted by name, a final newline).
#ifndef VELM_PLUGIN_REPLY_H
#define VELM_PLUGIN_REPLY_H

#include <json/value.h>

#include <cstdint>
#include <string>

namespace velm {

std::string StyledJson(const Json::Value& value);
// {"id": 0, "error": code}: the answer to a message that failed the check.
std::string CheckFailureReply(int32_t code);

}  // namespace velm

#endif
