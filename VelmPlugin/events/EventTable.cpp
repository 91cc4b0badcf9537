/*
 * Looks up the builder registered for a result packet's type in a static table, runs it, and then
 * releases the packet together with whatever buffers its type carries. RunEvent scans the table in
 * order and runs the first matching row under a catch-all handler, so a builder that throws is
 * logged instead of propagating. An unknown type is logged. On every path RunEvent ends by calling
 * FreeEventPacket, so a builder must not keep the packet or its buffers after it returns.
 */
#include "events/EventTable.h"

#include <vector>

#include "events/EventPackets.h"
#include "plugin/CPlugin.h"
#include "protocol/Arguments.h"

namespace velm {
namespace {

const std::vector<EventSpec>& Events()
{
    // A function-local static, so the table is built once on first call, and C++11 makes that
    // first initialisation thread-safe.
    static const std::vector<EventSpec> table = {
        {kEventCapture, &Event_Capture},
        {kEventClip, &Event_Clip},
        {kEventIdCard, &Event_IdCard},
        {kEventSocialSecurity, &Event_SocialSecurity},
        {kEventPinKey, &Event_PinKey},
        {kEventFace, &Event_Face},
        {kEventSignPadStatus, &Event_SignPadStatus},
        {kEventFingerprintImage, &Event_FingerprintImage},
        {kEventFingerprintFeature, &Event_FingerprintFeature},
        {kEventRecordProgress, &Event_RecordProgress},
        {kEventUpload, &Event_Upload},
        {kEventOcr, &Event_Ocr},
        {kEventBarcode, &Event_Barcode},
        {kEventDeviceRemoved, &Event_DeviceRemoved},
        {kEventPreviewFrame, &Event_PreviewFrame},
        {kEventStillPair, &Event_StillPair},
        {kEventEdges, &Event_Edges},
        {kEventRegions, &Event_Regions},
        {kEventHardwareScan, &Event_HardwareScan},
        {kEventStillDeadline, &Event_StillDeadline},
    };
    return table;
}

}  // namespace

void RunEvent(Packet* packet, CPlugin& plugin, const EventOutput& out)
{
    bool known = false;
    for (const EventSpec& event : Events())
        if (event.type == packet->type) {
            known = true;
            try {
                // The builder only reads the packet; freeing it is left to the code below.
                event.build(packet, plugin, out);
            } catch (...) {
                UTK_Log_Print(plugin.Log(), u"Worker, event %d error: exception", packet->type);
            }
            // Only the first row with a matching type runs, so a later duplicate row would never
            // be reached.
            break;
        }
    if (!known)
        UTK_Log_Print(plugin.Log(), u"Worker, unknown event packet: %d", packet->type);
    // Reached after success, exception and unknown type alike, so each packet is freed exactly
    // once here.
    FreeEventPacket(packet);
}

void FreeEventPacket(Packet* packet)
{
    switch (packet->type) {
    // Binary buffers go back through UTK_Free and text through UTK_SysFreeString, matching how
    // each kind is released throughout this function.
    case kEventPreviewFrame: {
        auto* frame = reinterpret_cast<PreviewFramePacket*>(packet);
        UTK_Free(frame->jpeg);
        UTK_Free(frame->base64);
        break;
    }
    case kEventCapture: {
        auto* capture = reinterpret_cast<CapturePacket*>(packet);
        for (char16_t* output : capture->outputs)
            UTK_SysFreeString(output);
        UTK_SysFreeString(capture->barcode);
        break;
    }
    case kEventIdCard: {
        auto* card = reinterpret_cast<IdCardPacket*>(packet);
        UTK_Free(card->photo);
        UTK_SysFreeString(card->image);
        break;
    }
    case kEventUpload:
        UTK_SysFreeString(reinterpret_cast<UploadPacket*>(packet)->message);
        break;
    case kEventPinKey:
        UTK_SysFreeString(reinterpret_cast<PinKeyPacket*>(packet)->key);
        break;
    // Both fingerprint events share the FingerprintPacket layout, so one branch frees either.
    case kEventFingerprintImage:
    case kEventFingerprintFeature:
        UTK_SysFreeString(reinterpret_cast<FingerprintPacket*>(packet)->text);
        break;
    case kEventBarcode:
        UTK_SysFreeString(reinterpret_cast<BarcodePacket*>(packet)->text);
        break;
    case kEventOcr:
        UTK_SysFreeString(reinterpret_cast<OcrPacket*>(packet)->result);
        break;
    case kEventStillPair: {
        auto* pair = reinterpret_cast<StillPairPacket*>(packet);
        UTK_Free(pair->large);
        UTK_Free(pair->small);
        break;
    }
    // Other types free nothing of their own here, only the arguments and the packet below.
    default:
        break;
    }
    // The arguments are deleted before the packet itself is freed, because the pointer to them is
    // stored in the packet.
    delete packet->arguments;
    UTK_Free(packet);
}

}  // namespace velm
