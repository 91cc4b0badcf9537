// The card events: 311 (an ID card's fields, or its composed image) and 313
// (a social-security card's fields), sent as one-line text. The packets carry
// the card records as LibKAD filled them; every text of the event is escaped
// and converted here.
#include <memory>
#include <string>

#include "common/LogSafe.h"
#include "events/CardText.h"
#include "events/EventPackets.h"
#include "events/EventTable.h"
#include "plugin/CPlugin.h"

namespace velm {
namespace {

// UTF-8 of an escaped text; false when it does not convert.
bool ToUtf8(const std::u16string& text, std::string* utf8)
{
    std::unique_ptr<char, decltype(&UTK_Free)> converted(UTK_UNICODE_To_UTF8(text.c_str()), &UTK_Free);
    if (!converted)
        return false;
    *utf8 = converted.get();
    return true;
}

// The photo's Base64 text as the event's header: each byte one unit.
std::u16string PhotoHeader(const IdCardPacket& card)
{
    if (card.photo == nullptr)
        return std::u16string();
    const auto* bytes = reinterpret_cast<const unsigned char*>(card.photo);
    return std::u16string(bytes, bytes + card.photoLength);
}

// The event's texts from what the callback handed over, escaped and in
// UTF-8; false when one does not convert.
bool IdCardTexts(const IdCardPacket& card, std::string* header, std::string* fields, std::string* image)
{
    if (card.kind == 1)
        return card.image == nullptr || ToUtf8(JsonEscaped(card.image), image);
    if (card.hasCard == 0)
        return true;
    return ToUtf8(JsonEscaped(PhotoHeader(card)), header) && ToUtf8(IdCardFields(card.card), fields);
}

}  // namespace

void Event_IdCard(Packet* packet, CPlugin& plugin, const EventOutput& out)
{
    auto* card = reinterpret_cast<IdCardPacket*>(packet);
    std::string header, fields, image;
    int32_t error = card->error;
    if (!IdCardTexts(*card, &header, &fields, &image)) {
        UTK_Log_Print(plugin.Log(), u"EVENT_ICR, UTK_UNICODE_To_UTF8() error: Out Of Memory");
        error = kOutOfMemory;
        header.clear();
        fields.clear();
        image.clear();
    }
    if (card->kind == 1) {
        UTK_Log_Print(plugin.Log(), u"EVENT_ICR(): error: %d, Type: %d, Image: %hs", error, card->kind,
                      LogSafe(image).c_str());
        out.command(IdCardImageEvent(error, image));
        return;
    }
    UTK_Log_Print(plugin.Log(), u"EVENT_ICR(): error: %d, Type: %d, Json: 0x%p", error, card->kind,
                  card->hasCard != 0 ? static_cast<void*>(&card->card) : nullptr);
    if (fields.empty())
        out.command(IdCardBareEvent(error));
    else
        out.command(IdCardFieldsEvent(error, header, fields));
}

void Event_SocialSecurity(Packet* packet, CPlugin& plugin, const EventOutput& out)
{
    auto* card = reinterpret_cast<SocialSecurityPacket*>(packet);
    std::string fields;
    int32_t error = card->error;
    if (card->hasCard != 0 && !ToUtf8(SocialSecurityFields(card->card), &fields)) {
        UTK_Log_Print(plugin.Log(), u"EVENT_SSC, UTK_UNICODE_To_UTF8() error: Out Of Memory");
        error = kOutOfMemory;
        fields.clear();
    }
    UTK_Log_Print(plugin.Log(), u"EVENT_SSC(): error: %d", error);
    out.command(SocialSecurityEvent(error, fields));
}

}  // namespace velm
