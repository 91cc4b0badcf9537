// Event builders: turn a device or library result packet into the page's
// event message. One row per event packet type.
#ifndef VELM_PLUGIN_EVENT_TABLE_H
#define VELM_PLUGIN_EVENT_TABLE_H

#include <functional>
#include <string>

#include "logic/Packet.h"

namespace velm {

class CPlugin;

using EventSender = std::function<void(const std::string& text)>;
using EventBuilder = void (*)(Packet* packet, CPlugin& plugin, const EventSender& send);

struct EventSpec {
    int32_t type;
    EventBuilder build;
};

// Runs the builder of the packet's type; unknown types are logged and dropped.
void RunEvent(Packet* packet, CPlugin& plugin, const EventSender& send);

}  // namespace velm

#endif
