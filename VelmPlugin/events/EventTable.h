// Event builders: turn a device or library result packet into the page's
// event message. One row per event packet type.
#ifndef VELM_VELMPLUGIN_EVENTS_EVENTTABLE_H
#define VELM_VELMPLUGIN_EVENTS_EVENTTABLE_H

#include <cstdint>
#include <functional>
#include <string>

#include "logic/Packet.h"

namespace velm {

class CPlugin;

// Where events go: the command endpoint, or a camera's preview endpoint.
struct EventOutput {
    std::function<void(const std::string& text)> command;
    std::function<void(int camera, const char* text, uint32_t length)> preview;
};

using EventBuilder = void (*)(Packet* packet, CPlugin& plugin, const EventOutput& out);

struct EventSpec {
    int32_t type;
    EventBuilder build;
};

// Runs the builder of the packet's type, then frees the packet with every
// buffer it carries; unknown types are logged and dropped.
void RunEvent(Packet* packet, CPlugin& plugin, const EventOutput& out);

// CaptureEvents.cpp
void Event_Capture(Packet* packet, CPlugin& plugin, const EventOutput& out);
void Event_Clip(Packet* packet, CPlugin& plugin, const EventOutput& out);

// CardEvents.cpp
void Event_IdCard(Packet* packet, CPlugin& plugin, const EventOutput& out);
void Event_SocialSecurity(Packet* packet, CPlugin& plugin, const EventOutput& out);

// PeripheralEvents.cpp
void Event_PinKey(Packet* packet, CPlugin& plugin, const EventOutput& out);
void Event_SignPadStatus(Packet* packet, CPlugin& plugin, const EventOutput& out);
void Event_FingerprintImage(Packet* packet, CPlugin& plugin, const EventOutput& out);
void Event_FingerprintFeature(Packet* packet, CPlugin& plugin, const EventOutput& out);
void Event_Upload(Packet* packet, CPlugin& plugin, const EventOutput& out);
void Event_Barcode(Packet* packet, CPlugin& plugin, const EventOutput& out);
void Event_Ocr(Packet* packet, CPlugin& plugin, const EventOutput& out);

// FaceEvents.cpp
void Event_Face(Packet* packet, CPlugin& plugin, const EventOutput& out);

// DeviceEvents.cpp
void Event_DeviceRemoved(Packet* packet, CPlugin& plugin, const EventOutput& out);
void Event_RecordProgress(Packet* packet, CPlugin& plugin, const EventOutput& out);
void Event_PreviewFrame(Packet* packet, CPlugin& plugin, const EventOutput& out);
void Event_StillPair(Packet* packet, CPlugin& plugin, const EventOutput& out);
void Event_Edges(Packet* packet, CPlugin& plugin, const EventOutput& out);
void Event_Regions(Packet* packet, CPlugin& plugin, const EventOutput& out);
void Event_HardwareScan(Packet* packet, CPlugin& plugin, const EventOutput& out);
void Event_StillDeadline(Packet* packet, CPlugin& plugin, const EventOutput& out);

}  // namespace velm

#endif  // VELM_VELMPLUGIN_EVENTS_EVENTTABLE_H
