#include "protocol/Reply.h"

#include <json/writer.h>

namespace velm {

std::string StyledJson(const Json::Value& value)
{
    // The styled writer's exact layout is part of the protocol pages parse.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    Json::StyledWriter writer;
    return writer.write(value);
#pragma GCC diagnostic pop
}

std::string CheckFailureReply(int32_t code)
{
    Json::Value reply(Json::objectValue);
    reply["id"] = 0;
    reply["error"] = code;
    return StyledJson(reply);
}

}  // namespace velm
