// Queue packets. Every packet starts with its type and text; event packets
// carry their payload after these (each event's builder knows its layout).
// Packets are allocated with UTK_Alloc, so fields a producer does not set
// read as zero, and the worker frees them with UTK_Free.
#ifndef VELM_PLUGIN_PACKET_H
#define VELM_PLUGIN_PACKET_H

#include <cstdint>

namespace velm {

// Types: command ids (1 to 141) for commands; this and above for events.
constexpr int32_t kFirstEventType = 300;

struct Packet {
    int32_t type;
    char* text;       // command packets: the command's JSON text (UTK_Alloc); events: null
    uint64_t client;  // command packets: the page that sent it, the only one its reply may reach
};

}  // namespace velm

#endif
