// The end of a capture job: event 301 (files) or 318 (Base64 images); the
// end of a multi-object clip: event 309.
#include <json/value.h>

#include <string>

#include "events/EventPackets.h"
#include "common/LogSafe.h"
#include "events/EventTable.h"
#include "plugin/CPlugin.h"
#include "protocol/Reply.h"

namespace velm {
namespace {

std::string Utf8(const char16_t* text)
{
    std::string result = "null";
    if (text != nullptr)
        if (char* converted = UTK_UNICODE_To_UTF8(text)) {
            result = converted;
            UTK_Free(converted);
        }
    return result;
}

}  // namespace

CapturePacket* NewCapturePacket(int32_t error, bool base64, int32_t barcodeType, const char16_t* barcode,
                                const char16_t* const outputs[10], UTK_LOG log, SystemStringCopy copy)
{
    auto* packet = static_cast<CapturePacket*>(UTK_Alloc(sizeof(CapturePacket)));
    if (packet == nullptr)
        return nullptr;
    bool copied = true;
    const auto system = [&](const char16_t* text) -> char16_t* {
        if (text == nullptr || text[0] == 0)
            return nullptr;
        char16_t* string = copy(text);
        copied = copied && string != nullptr;
        return string;
    };
    packet->header.type = kEventCapture;
    packet->base64 = base64 ? 1 : 0;
    for (int i = 0; i < 10; ++i)
        packet->outputs[i] = outputs != nullptr ? system(outputs[i]) : nullptr;
    packet->barcode = system(barcode);
    packet->barcodeType = barcodeType;
    packet->error = error;
    if (!copied) {
        UTK_Log_Print(log, u"IPP_CALLBACK, SysAllocString() error: Out Of Memory");
        if (error == kOk)
            packet->error = kOutOfMemory;
    }
    return packet;
}

void Event_Capture(Packet* packet, CPlugin& plugin, const EventOutput& out)
{
    auto* capture = reinterpret_cast<CapturePacket*>(packet);
    const std::u16string barcode = capture->barcode != nullptr ? LogSafe(capture->barcode) : u"null";
    Json::Value event(Json::objectValue);
    if (capture->base64) {
        UTK_Log_Print(plugin.Log(), u"EVENT_Base64(): error: %d, Type: %d, Barcode: %s", capture->error,
                      capture->barcodeType, barcode.c_str());
        for (int i = 0; i < 10; ++i)
            UTK_Log_Print(plugin.Log(), u"Base64%d: 0x%p", i + 1, static_cast<void*>(capture->outputs[i]));
    } else {
        UTK_Log_Print(plugin.Log(), u"EVENT_Image(): error: %d, Type: %d, Barcode: %s", capture->error,
                      capture->barcodeType, barcode.c_str());
        for (int i = 0; i < 10; ++i)
            UTK_Log_Print(plugin.Log(), u"FileName%d: %s", i + 1,
                          capture->outputs[i] != nullptr ? LogSafe(capture->outputs[i]).c_str() : u"null");
    }
    event["id"] = capture->base64 ? kPageCaptureBase64 : kPageCaptureFiles;
    event["error"] = capture->error;
    event["type"] = capture->barcodeType;
    event["barcode"] = Utf8(capture->barcode);
    const char* prefix = capture->base64 ? "b64" : "file";
    for (int i = 0; i < 10; ++i)
        event[prefix + std::to_string(i + 1)] = Utf8(capture->outputs[i]);
    out.command(StyledJson(event));
}

void Event_Clip(Packet* packet, CPlugin& plugin, const EventOutput& out)
{
    auto* clip = reinterpret_cast<ClipPacket*>(packet);
    UTK_Log_Print(plugin.Log(), u"EVENT_MOC(): Count: %d, Image: %s, Path: %s, Prefix: %s, Number: %d\n", clip->count,
                  LogSafe(clip->image).c_str(), LogSafe(clip->path).c_str(), LogSafe(clip->prefix).c_str(),
                  clip->number);
    Json::Value event(Json::objectValue);
    event["id"] = kPageClip;
    event["count"] = clip->count;
    event["image"] = "null";
    event["path"] = "null";
    event["prefix"] = "null";
    // The three texts go out together or not at all.
    char* image = UTK_UNICODE_To_UTF8(clip->image);
    char* path = UTK_UNICODE_To_UTF8(clip->path);
    char* prefix = UTK_UNICODE_To_UTF8(clip->prefix);
    if (image != nullptr && path != nullptr && prefix != nullptr) {
        event["image"] = image;
        event["path"] = path;
        event["prefix"] = prefix;
    }
    UTK_Free(image);
    UTK_Free(path);
    UTK_Free(prefix);
    event["number"] = clip->number;
    out.command(StyledJson(event));
}

}  // namespace velm
