// Events of the peripherals beside the cameras.
#include <json/reader.h>
#include <json/value.h>

#include <memory>

#include "commands/Commands.h"
#include "common/LibRDX.h"
#include "common/LogSafe.h"
#include "common/UtkText.h"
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

// A press of the fingerprint sensor: its image as Base64 text when the job
// asked for one, or a notice to press again (error 1 with LibTMB's "too
// few points").
void Event_FingerprintImage(Packet* packet, CPlugin& plugin, const EventOutput& out)
{
    const auto* press = reinterpret_cast<FingerprintPacket*>(packet);
    UTK_Log_Print(plugin.Log(), u"EVENT_FP_Frequency(): error: %d, Frequency: %d, Buffer: 0x%p\n", press->error,
                  press->count, static_cast<const void*>(press->text));
    Json::Value event(Json::objectValue);
    event["id"] = kPageFingerprintImage;
    event["error"] = press->error;
    event["freq"] = press->count;
    event["base64"] = press->text != nullptr ? Utf8Of(press->text) : std::string("null");
    out.command(StyledJson(event));
}

// The end of a fingerprint job: the feature record, "null" when there is none.
void Event_FingerprintFeature(Packet* packet, CPlugin& plugin, const EventOutput& out)
{
    const auto* job = reinterpret_cast<FingerprintPacket*>(packet);
    UTK_Log_Print(plugin.Log(), u"EVENT_FP_Feature(): error: %d, Buffer: 0x%p\n", job->error,
                  static_cast<const void*>(job->text));
    Json::Value event(Json::objectValue);
    event["id"] = kPageFingerprintFeature;
    event["error"] = job->error;
    event["feature"] = job->text != nullptr ? Utf8Of(job->text) : std::string("null");
    out.command(StyledJson(event));
}

// A key or the end of an entry on the PIN pad. The key texts are LibPIN's
// ("*" for a digit, "enter:N" for a finished entry): no digit of a PIN.
void Event_PinKey(Packet* packet, CPlugin& plugin, const EventOutput& out)
{
    const auto* key = reinterpret_cast<PinKeyPacket*>(packet);
    if (key->entry != static_cast<uint32_t>(plugin.Flags().pinPadEntry.load())) {
        UTK_Log_Print(plugin.Log(), u"EVENT_EPP(): a key of an entry that was closed is dropped");
        return;
    }
    UTK_Log_Print(plugin.Log(), u"EVENT_EPP(): error: %d, Key: %s\n", key->error,
                  LogSafe(key->key != nullptr ? key->key : u"null").c_str());
    Json::Value event(Json::objectValue);
    event["id"] = kPagePinKey;
    event["error"] = key->error;
    event["key"] = key->key != nullptr ? Utf8Of(key->key) : std::string("null");
    out.command(StyledJson(event));
}

// An upload ended: it is deleted before the page hears of it, so that the
// page may start the next one on the event. The end of an upload that
// ID_Http_Delete or the end of the session deleted first is not sent.
void Event_Upload(Packet* packet, CPlugin& plugin, const EventOutput& out)
{
    const auto* upload = reinterpret_cast<UploadPacket*>(packet);
    UTK_Log_Print(plugin.Log(), u"EVENT_Http(): error: %d\n", upload->error);
    if (!EndUpload(plugin, upload->number)) {
        UTK_Log_Print(plugin.Log(), u"EVENT_Http(): the upload was deleted before it ended\n");
        return;
    }
    Json::Value event(Json::objectValue);
    event["id"] = kPageUpload;
    event["error"] = upload->error;
    event["message"] = upload->message != nullptr ? Utf8Of(upload->message) : std::string("null");
    out.command(StyledJson(event));
}

// An OCR job ended: the text of a text or document job as it is, the
// fields of paperwork as the JSON value they are written in.
void Event_Ocr(Packet* packet, CPlugin& plugin, const EventOutput& out)
{
    const auto* ocr = reinterpret_cast<OcrPacket*>(packet);
    UTK_Log_Print(plugin.Log(), u"EVENT_OCR(): error: %d, Type: %d\n", ocr->error, ocr->jobType);
    Json::Value event(Json::objectValue);
    event["id"] = kPageOcr;
    event["error"] = ocr->error;
    event["type"] = ocr->jobType;
    event["result"] = "null";
    if (ocr->result != nullptr) {
        const std::string text = Utf8Of(ocr->result);
        if (ocr->jobType == OCR_JOB_TEXT || ocr->jobType == OCR_JOB_DOCUMENT) {
            event["result"] = text;
        } else {
            Json::CharReaderBuilder builder;
            const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
            Json::Value fields;
            if (reader->parse(text.data(), text.data() + text.size(), &fields, nullptr) &&
                (fields.isObject() || fields.isArray()))
                event["result"] = fields;
        }
    }
    out.command(StyledJson(event));
}

void Event_Barcode(Packet* packet, CPlugin& plugin, const EventOutput& out)
{
    const auto* result = reinterpret_cast<BarcodePacket*>(packet);
    if (!plugin.CurrentBarcodeReading(result->reading)) {
        UTK_Log_Print(plugin.Log(), u"EVENT_BCR(): the result of a reading that was stopped is dropped");
        return;
    }
    StopBarcodeReading(plugin);
    UTK_Log_Print(plugin.Log(), u"EVENT_BCR(): error: %d, Type: %d, Text: %s\n", result->error, result->barcodeType,
                  LogSafe(result->text != nullptr ? result->text : u"").c_str());
    Json::Value event(Json::objectValue);
    event["id"] = kPageBarcode;
    event["error"] = result->error;
    event["type"] = result->barcodeType;
    event["text"] = "";
    if (result->text != nullptr) {
        char* text = UTK_UNICODE_To_UTF8(result->text);
        if (text != nullptr) {
            event["text"] = text;
            UTK_Free(text);
        } else {
            UTK_Log_Print(plugin.Log(), u"EVENT_BCR, UTK_UNICODE_To_UTF8() error: Out Of Memory");
            event["error"] = kTextConversion;
            event["type"] = 0;
        }
    }
    out.command(StyledJson(event));
}

}  // namespace velm
