// Queue packets. Every packet starts with its type, a command's arguments
// and the client; event packets carry their payload after these (each
// event's builder knows its layout). Packets are allocated with UTK_Alloc,
// so fields a producer does not set read as zero, and the worker frees them
// with UTK_Free.
#ifndef VELM_VELMPLUGIN_LOGIC_PACKET_H
#define VELM_VELMPLUGIN_LOGIC_PACKET_H

#include <cstdint>

namespace velm {

class Arguments;

// Types: command ids (1 to 141) for commands; this and above for events.
constexpr int32_t kFirstEventType = 300;

struct Packet {
    int32_t type;
    // Command packets: the members the command check read from the message
    // (new; deleted with the packet), so the worker reads them without parsing
    // the text again. Null for events, and for a command without arguments.
    Arguments* arguments;
    uint64_t client;  // command packets: the page that sent it, the only one its reply may reach
};

}  // namespace velm

#endif  // VELM_VELMPLUGIN_LOGIC_PACKET_H
