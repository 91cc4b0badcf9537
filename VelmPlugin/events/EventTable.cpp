#include "events/EventTable.h"

#include <vector>

#include "plugin/CPlugin.h"

namespace velm {
namespace {

const std::vector<EventSpec>& Events()
{
    static const std::vector<EventSpec> table = {};
    return table;
}

}  // namespace

void RunEvent(Packet* packet, CPlugin& plugin, const EventSender& send)
{
    for (const EventSpec& event : Events())
        if (event.type == packet->type) {
            event.build(packet, plugin, send);
            return;
        }
    UTK_Log_Print(plugin.Log(), u"Worker, unknown event packet: %d", packet->type);
}

}  // namespace velm
