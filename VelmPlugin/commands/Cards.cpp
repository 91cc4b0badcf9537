// Card commands: an ID card's fields or its composed image, and a
// social-security card's fields, read by LibKAD on its own worker. The reply
// only says whether the read was queued; the card arrives as event 311 or 313
// from the callbacks below, which run on LibKAD's thread and only build and
// queue a packet (and, for a card image, compose it there).
#include <cstring>
#include <string>

#include "commands/Checks.h"
#include "commands/Commands.h"
#include "commands/FileNames.h"
#include "events/EventPackets.h"
#include "platform/CompletionQueue.h"
#include "plugin/CPlugin.h"

namespace velm {
namespace {

// The camera model's card reader: its type (0: none) and what it reads.
struct CardReader {
    int32_t type = 0;
    ReaderCards cards;
};

CardReader ReaderOf(CPlugin& plugin)
{
    int32_t model = 0;
    if (CameraModelOf(plugin, &model) != kOk)
        return {};
    const DeviceModel* entry = plugin.Models().Find(model);
    return entry != nullptr ? CardReader{entry->reader, entry->readerCards} : CardReader{};
}

// The connected model's reader reads that kind of card.
PlugError RequireReaderFor(const CardReader& reader, bool ReaderCards::*kind)
{
    return reader.type > 0 && reader.cards.*kind ? kOk : kNotSupported;
}

// LibKAD's results as the replies and the card events carry them; a code a
// table does not name is 1.
const CodeMapping kReadRequestResults[] = {{KAD_OK, kOk}, {KAD_ERROR_OUT_OF_MEMORY, kOutOfMemory}};
const CodeMapping kIdCardResults[] = {
    {KAD_OK, kOk},
    {KAD_ERROR_OUT_OF_MEMORY, kOutOfMemory},
    {KAD_ERROR_OPEN_READER, kReaderOpenFailed},
    {KAD_ERROR_CARD_NOT_FOUND, kCardNotFound},
    {KAD_ERROR_READ_CARD, kCardReadFailed},
};
const CodeMapping kSocialSecurityResults[] = {
    {KAD_OK, kOk},
    {KAD_ERROR_OPEN_READER, kReaderOpenFailed},
    {KAD_ERROR_CARD_NOT_FOUND, kCardNotFound},
    {KAD_ERROR_READ_CARD, kCardReadFailed},
    {KAD_ERROR_PSAM_NOT_FOUND, kPsamNotFound},
    {KAD_ERROR_PSAM_KEY_LEVEL, kPsamKeyLevel},
    {KAD_ERROR_PSAM_ALGORITHM, kPsamAlgorithm},
    {KAD_ERROR_PSAM_NO_KEY, kPsamNoKey},
};
const CodeMapping kComposeResults[] = {
    {KAD_OK, kOk},
    {KAD_ERROR_OUT_OF_MEMORY, kOutOfMemory},
    {KAD_ERROR_SAVE_IMAGE, kImageFailed},
};

// The formats a composed card image can be written in, by the path's extension.
PlugError RequireCardImageFormat(const std::string& path)
{
    const std::string extension = LowerExtension(path);
    for (const char* format : {"jpg", "jpeg", "bmp", "png"})
        if (extension == format)
            return kOk;
    return kBadFormat;
}

void Queue(CPlugin& plugin, Packet* packet)
{
    plugin.Queue()->Post(packet);
}

// Kind 1: the card composed into the image the page asked for; false when
// the path cannot be copied.
bool ComposeInto(IdCardPacket* packet, CPlugin& plugin, const CardImageRequest& request, uint32_t photoLength,
                 const char* photo, const kad_result* result)
{
    packet->kind = 1;
    // A card without a photo is composed without one.
    const int32_t composed =
        KAD_ComposeCardImage(plugin.Libs().kad, request.path.c_str(), request.paper, request.direction,
                             photo != nullptr ? photoLength : 0, photo != nullptr ? photo : "", result);
    if (composed != KAD_OK)
        UTK_Log_Print(plugin.Log(), u"ID_CALLBACK, KAD_ComposeCardImage() error: %s",
                      LibraryErrorText(KAD_GetErrorStr, composed));
    packet->error = Mapped(kComposeResults, composed);
    packet->image = UTK_SysAllocStringLen(request.path.data(), static_cast<uint32_t>(request.path.size()));
    return packet->image != nullptr;
}

// Kind 0: the card record as it was read, and its photo. A card whose photo
// could not be decoded has none. False when the photo cannot be copied.
bool CardInto(IdCardPacket* packet, uint32_t photoLength, const char* photo, const kad_result* result)
{
    packet->card = *static_cast<const kad_id_card*>(result->record);
    packet->hasCard = 1;
    if (photo == nullptr || photoLength == 0)
        return true;
    packet->photo = static_cast<char*>(UTK_Alloc(photoLength));
    if (packet->photo == nullptr)
        return false;
    std::memcpy(packet->photo, photo, photoLength);
    packet->photoLength = photoLength;
    return true;
}

void OnIdCard(int32_t error, uint32_t photoLength, const char* photo, const kad_result* result, void* user) noexcept
{
    CPlugin& plugin = *static_cast<CPlugin*>(user);
    auto* packet = static_cast<IdCardPacket*>(UTK_Alloc(sizeof(IdCardPacket)));
    CardImageRequest request;
    bool requestCopied = true;
    try {
        // Taken while the reading flag still keeps every card command away.
        request = plugin.CardImage();
    } catch (...) {
        requestCopied = false;
    }
    plugin.Flags().cardReading.store(0);
    if (error != KAD_OK)
        UTK_Log_Print(plugin.Log(), u"ID_CALLBACK, error: %d, %s", error, LibraryErrorText(KAD_GetErrorStr, error));
    if (packet == nullptr) {
        UTK_Log_Print(plugin.Log(), u"ID_CALLBACK, UTK_Alloc(%d) error: Out Of Memory",
                      static_cast<int>(sizeof(IdCardPacket)));
        return;
    }
    packet->header.type = kEventIdCard;
    if (!requestCopied) {
        UTK_Log_Print(plugin.Log(), u"ID_CALLBACK, SysAllocString() error: Out Of Memory");
        packet->error = kOutOfMemory;
    } else if (error != KAD_OK) {
        packet->error = Mapped(kIdCardResults, error);
    } else if (request.compose) {
        if (!ComposeInto(packet, plugin, request, photoLength, photo, result)) {
            UTK_Log_Print(plugin.Log(), u"ID_CALLBACK, SysAllocString() error: Out Of Memory");
            packet->error = kOutOfMemory;
        }
    } else if (!CardInto(packet, photoLength, photo, result)) {
        UTK_Log_Print(plugin.Log(), u"ID_CALLBACK, UTK_Alloc(%d) error: Out Of Memory", static_cast<int>(photoLength));
        packet->error = kOutOfMemory;
        packet->hasCard = 0;
    }
    Queue(plugin, &packet->header);
}

void OnSocialSecurityCard(int32_t error, uint32_t, const char*, const kad_result* result, void* user) noexcept
{
    CPlugin& plugin = *static_cast<CPlugin*>(user);
    plugin.Flags().cardReading.store(0);
    if (error != KAD_OK)
        UTK_Log_Print(plugin.Log(), u"SSC_CALLBACK, error: %d, %s", error, LibraryErrorText(KAD_GetErrorStr, error));
    auto* packet = static_cast<SocialSecurityPacket*>(UTK_Alloc(sizeof(SocialSecurityPacket)));
    if (packet == nullptr) {
        UTK_Log_Print(plugin.Log(), u"SSC_CALLBACK, UTK_Alloc(%d) error: Out Of Memory",
                      static_cast<int>(sizeof(SocialSecurityPacket)));
        return;
    }
    packet->header.type = kEventSocialSecurity;
    packet->error = Mapped(kSocialSecurityResults, error);
    if (error == KAD_OK) {
        packet->card = *static_cast<const kad_ssc_card*>(result->record);
        packet->hasCard = 1;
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
    UTK_Log_Print(plugin.Log(), failureLine, static_cast<int>(readerModel), LibraryErrorText(KAD_GetErrorStr, result));
    return Mapped(kReadRequestResults, result);
}

PlugError RequireIdle(CPlugin& plugin)
{
    RETURN_IF_ERROR(RequireInitialised(plugin));
    return plugin.Flags().cardReading.load() != 0 ? kBusy : kOk;
}

}  // namespace

PlugError Cmd_GetIDCardOption(CommandCall& call)
{
    CPlugin& plugin = call.Plugin();
    RETURN_IF_ERROR(RequireIdle(plugin));
    const CardReader reader = ReaderOf(plugin);
    RETURN_IF_ERROR(RequireReaderFor(reader, &ReaderCards::idCards));
    plugin.CardImage().compose = false;
    return QueueRead(plugin, static_cast<uint32_t>(reader.type - 1), KAD_CARD_ID, &OnIdCard,
                     u"VELM_GetIDCardOption, KAD_Reader(%d) error: %s");
}

PlugError Cmd_GetIDCardImage(CommandCall& call)
{
    CPlugin& plugin = call.Plugin();
    RETURN_IF_ERROR(RequireIdle(plugin));
    RETURN_IF_ERROR(RequireTexts(call, {"image"}));
    const int32_t paper = call.Int("paper");
    const int32_t direction = call.Int("dir");
    RETURN_IF_ERROR(RequireRange(paper, 0, 2, kBadPaper));
    RETURN_IF_ERROR(RequireOneOf(direction, {0, 1}, kBadDirection));
    RETURN_IF_ERROR(RequireCardImageFormat(call.Utf8("image")));
    const CardReader reader = ReaderOf(plugin);
    RETURN_IF_ERROR(RequireReaderFor(reader, &ReaderCards::idCards));
    plugin.CardImage() = CardImageRequest{true, paper, direction, call.Text("image")};
    return QueueRead(plugin, static_cast<uint32_t>(reader.type - 1), KAD_CARD_ID, &OnIdCard,
                     u"VELM_GetIDCardImage, KAD_Reader(%d) error: %s");
}

PlugError Cmd_GetSSCOption(CommandCall& call)
{
    CPlugin& plugin = call.Plugin();
    RETURN_IF_ERROR(RequireIdle(plugin));
    const CardReader reader = ReaderOf(plugin);
    RETURN_IF_ERROR(RequireReaderFor(reader, &ReaderCards::socialSecurity));
    return QueueRead(plugin, static_cast<uint32_t>(reader.type - 1), KAD_CARD_SSC, &OnSocialSecurityCard,
                     u"VELM_GetSSCOption, KAD_Reader(%d) error: %s");
}

}  // namespace velm
