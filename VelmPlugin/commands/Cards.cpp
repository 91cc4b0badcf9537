// Card commands: an ID card's fields or its composed image, and a
// social-security card's fields, read by LibKAD on its own worker. The reply
// only says whether the read was queued; the card arrives as event 311 or 313
// from the callbacks below, which run on LibKAD's thread and only build and
// queue a packet (and, for a card image, compose it there).
#include <memory>
#include <string>

#include "commands/Checks.h"
#include "commands/Commands.h"
#include "events/CardText.h"
#include "events/EventPackets.h"
#include "platform/CompletionQueue.h"
#include "plugin/CPlugin.h"

namespace velm {
namespace {

constexpr int32_t kLastReaderType = 7;

const char16_t* KadText(int32_t code)
{
    const char16_t* text = KAD_GetErrorStr(code);
    return text != nullptr ? text : u"unknown error";
}

// The camera model's card reader type (1 to 7), 0 when it has none.
int32_t ReaderType(CPlugin& plugin)
{
    int32_t model = 0;
    if (CameraModelOf(plugin, &model) != kOk)
        return 0;
    const DeviceModel* entry = plugin.Models().Find(model);
    return entry != nullptr ? entry->reader : 0;
}

PlugError ReadFailure(int32_t kad) { return kad == KAD_ERROR_OUT_OF_MEMORY ? kOutOfMemory : kFailed; }

PlugError IdCardReadError(int32_t kad)
{
    switch (kad) {
    case KAD_ERROR_OUT_OF_MEMORY: return kOutOfMemory;
    case KAD_ERROR_OPEN_READER: return kCardError45;
    case KAD_ERROR_CARD_NOT_FOUND: return kCardError46;
    case KAD_ERROR_READ_CARD: return kCardError47;
    default: return kFailed;
    }
}

PlugError SocialSecurityReadError(int32_t kad)
{
    switch (kad) {
    case KAD_ERROR_OPEN_READER: return kCardError45;
    case KAD_ERROR_CARD_NOT_FOUND: return kCardError46;
    case KAD_ERROR_READ_CARD: return kCardError47;
    case KAD_ERROR_PSAM_NOT_FOUND: return kSscError52;
    case KAD_ERROR_PSAM_KEY_LEVEL: return kSscError53;
    case KAD_ERROR_PSAM_ALGORITHM: return kSscError54;
    case KAD_ERROR_PSAM_NO_KEY: return kSscError55;
    default: return kFailed;
    }
}

PlugError ComposeError(int32_t kad)
{
    switch (kad) {
    case KAD_OK: return kOk;
    case KAD_ERROR_OUT_OF_MEMORY: return kOutOfMemory;
    case KAD_ERROR_SAVE_IMAGE: return kImageFailed;
    default: return kFailed;
    }
}

bool IsCardImageExtension(const std::string& path)
{
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos)
        return false;
    std::string extension = path.substr(dot + 1);
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return extension == "jpg" || extension == "jpeg" || extension == "bmp" || extension == "png";
}

// A system string of the text, escaped for a JSON string; null when memory runs out.
char16_t* EscapedString(const std::u16string& text)
{
    const std::u16string escaped = JsonEscaped(text);
    return UTK_SysAllocStringLen(escaped.data(), static_cast<uint32_t>(escaped.size()));
}

void Queue(CPlugin& plugin, Packet* packet) { plugin.Queue()->Post(packet); }

// Kind 1: the card composed into the image the page asked for.
void ComposeInto(IdCardPacket* packet, CPlugin& plugin, const CardImageRequest& request, uint32_t photoLength,
                 const char* photo, const kad_result* result)
{
    packet->kind = 1;
    // A card without a photo is composed without one.
    const int32_t composed = KAD_ComposeCardImage(plugin.Libs().kad, request.path.c_str(), request.paper,
                                                  request.direction, photo != nullptr ? photoLength : 0,
                                                  photo != nullptr ? photo : "", result);
    if (composed != KAD_OK)
        UTK_Log_Print(plugin.Log(), u"ID_CALLBACK, KAD_ComposeCardImage() error: %s", KadText(composed));
    packet->error = ComposeError(composed);
    packet->fields = EscapedString(request.path);
}

// Kind 0: the photo as the header, each byte widened to one unit, and the
// card's fields. A card whose photo could not be decoded has none: its
// header is empty.
void FieldsInto(IdCardPacket* packet, uint32_t photoLength, const char* photo, const kad_result* result)
{
    std::u16string header;
    if (photo != nullptr) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(photo);
        header.assign(bytes, bytes + photoLength);
    }
    packet->headerText = EscapedString(header);
    const std::u16string fields = IdCardFields(*static_cast<const kad_id_card*>(result->record));
    packet->fields = UTK_SysAllocStringLen(fields.data(), static_cast<uint32_t>(fields.size()));
}

void OnIdCard(int32_t error, uint32_t photoLength, const char* photo, const kad_result* result, void* user)
{
    CPlugin& plugin = *static_cast<CPlugin*>(user);
    auto* packet = static_cast<IdCardPacket*>(UTK_Alloc(sizeof(IdCardPacket)));
    try {
        // Taken while the reading flag still keeps every card command away.
        const CardImageRequest request = plugin.CardImage();
        plugin.Flags().cardReading.store(0);
        if (error != KAD_OK)
            UTK_Log_Print(plugin.Log(), u"ID_CALLBACK, error: %d, %s", error, KadText(error));
        if (packet == nullptr) {
            UTK_Log_Print(plugin.Log(), u"ID_CALLBACK, UTK_Alloc(%d) error: Out Of Memory",
                          static_cast<int>(sizeof(IdCardPacket)));
            return;
        }
        packet->header.type = kEventIdCard;
        if (error == KAD_OK && request.compose) {
            ComposeInto(packet, plugin, request, photoLength, photo, result);
            if (packet->fields != nullptr)
                return Queue(plugin, &packet->header);
        } else if (error == KAD_OK) {
            FieldsInto(packet, photoLength, photo, result);
            if (packet->headerText != nullptr && packet->fields != nullptr)
                return Queue(plugin, &packet->header);
        } else {
            packet->error = IdCardReadError(error);
            return Queue(plugin, &packet->header);
        }
    } catch (...) {
        plugin.Flags().cardReading.store(0);
        if (packet == nullptr)
            return;
    }
    UTK_Log_Print(plugin.Log(), u"ID_CALLBACK, SysAllocString() error: Out Of Memory");
    packet->error = kOutOfMemory;
    UTK_SysFreeString(packet->headerText);
    packet->headerText = nullptr;
    if (packet->kind == 0) {
        UTK_SysFreeString(packet->fields);
        packet->fields = nullptr;
    }
    Queue(plugin, &packet->header);
}

void OnSocialSecurityCard(int32_t error, uint32_t, const char*, const kad_result* result, void* user) noexcept
{
    CPlugin& plugin = *static_cast<CPlugin*>(user);
    plugin.Flags().cardReading.store(0);
    if (error != KAD_OK)
        UTK_Log_Print(plugin.Log(), u"SSC_CALLBACK, error: %d, %s", error, KadText(error));
    auto* packet = static_cast<SocialSecurityPacket*>(UTK_Alloc(sizeof(SocialSecurityPacket)));
    if (packet == nullptr) {
        UTK_Log_Print(plugin.Log(), u"SSC_CALLBACK, UTK_Alloc(%d) error: Out Of Memory",
                      static_cast<int>(sizeof(SocialSecurityPacket)));
        return;
    }
    packet->header.type = kEventSocialSecurity;
    if (error == KAD_OK) {
        try {
            const std::u16string fields = SocialSecurityFields(*static_cast<const kad_ssc_card*>(result->record));
            packet->fields = UTK_SysAllocStringLen(fields.data(), static_cast<uint32_t>(fields.size()));
        } catch (...) {
            packet->fields = nullptr;
        }
        if (packet->fields == nullptr) {
            UTK_Log_Print(plugin.Log(), u"SSC_CALLBACK, SysAllocString() error: Out Of Memory");
            packet->error = kOutOfMemory;
        }
    } else {
        packet->error = SocialSecurityReadError(error);
    }
    Queue(plugin, &packet->header);
}

// Queues the read. The reading flag is set before the request goes out, so
// that a callback arriving at once finds it set and clears it.
PlugError QueueRead(CPlugin& plugin, uint32_t readerModel, int32_t cardType, kad_read_callback callback,
                    const char16_t* failureLine)
{
    plugin.Flags().cardReading.store(1);
    const int32_t result = KAD_Reader(plugin.Libs().kad, readerModel, cardType, callback, &plugin);
    if (result == KAD_OK)
        return kOk;
    plugin.Flags().cardReading.store(0);
    UTK_Log_Print(plugin.Log(), failureLine, static_cast<int>(readerModel), KadText(result));
    return ReadFailure(result);
}

PlugError RequireIdle(CPlugin& plugin)
{
    CHECK(RequireInitialised(plugin));
    return plugin.Flags().cardReading.load() != 0 ? kBusy : kOk;
}

}  // namespace

PlugError Cmd_GetIDCardOption(CommandCall& call)
{
    CPlugin& plugin = call.Plugin();
    CHECK(RequireIdle(plugin));
    const int32_t reader = ReaderType(plugin);
    if (reader < 1 || reader > kLastReaderType)
        return kNotSupported;
    plugin.CardImage().compose = false;
    return QueueRead(plugin, static_cast<uint32_t>(reader - 1), KAD_CARD_ID, &OnIdCard,
                     u"VELM_GetIDCardOption, KAD_Reader(%d) error: %s");
}

PlugError Cmd_GetIDCardImage(CommandCall& call)
{
    CPlugin& plugin = call.Plugin();
    CHECK(RequireIdle(plugin));
    if (call.Utf8("image").empty())
        return kValueMissing;
    const int32_t paper = call.Int("paper");
    const int32_t direction = call.Int("dir");
    if (paper < 0 || paper > 2)
        return kBadPaper;
    if (direction != 0 && direction != 1)
        return kBadDirection;
    if (!IsCardImageExtension(call.Utf8("image")))
        return kBadFormat;
    const int32_t reader = ReaderType(plugin);
    if (reader < 1 || reader > kLastReaderType)
        return kNotSupported;
    plugin.CardImage() = CardImageRequest{true, paper, direction, call.Text("image")};
    return QueueRead(plugin, static_cast<uint32_t>(reader - 1), KAD_CARD_ID, &OnIdCard,
                     u"VELM_GetIDCardImage, KAD_Reader(%d) error: %s");
}

PlugError Cmd_GetSSCOption(CommandCall& call)
{
    CPlugin& plugin = call.Plugin();
    CHECK(RequireIdle(plugin));
    const int32_t reader = ReaderType(plugin);
    if (reader != 2 && reader != 3 && reader != 7)
        return kNotSupported;
    return QueueRead(plugin, static_cast<uint32_t>(reader - 1), KAD_CARD_SSC, &OnSocialSecurityCard,
                     u"VELM_GetSSCOption, KAD_Reader(%d) error: %s");
}

}  // namespace velm
