// Events of the peripherals beside the cameras.
#include <json/value.h>

#include "events/EventPackets.h"
#include "events/EventTable.h"
#include "plugin/CPlugin.h"
#include "protocol/Reply.h"

namespace velm {

void Event_SignPadStatus(Packet* packet, CPlugin& plugin, const EventOutput& out)
{
    const int32_t status = reinterpret_cast<SignPadStatusPacket*>(packet)->status;
    UTK_Log_Print(plugin.Log(), u"EVENT_SP_Status(): status: %d\n", status);
    Json::Value event(Json::objectValue);
    event["id"] = kPageSignPadStatus;
    event["status"] = status;
    out.command(StyledJson(event));
}

}  // namespace velm
