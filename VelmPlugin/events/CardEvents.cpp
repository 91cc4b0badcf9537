// The card events: 311 (an ID card's fields, or its composed image) and 313
// (a social-security card's fields), sent as one-line text.
#include <memory>
#include <string>

#include "common/LogSafe.h"
#include "events/CardText.h"
#include "events/EventPackets.h"
#include "events/EventTable.h"
#include "plugin/CPlugin.h"

namespace velm {
namespace {

// UTF-8 of a system string; false when it does not convert.
bool ToUtf8(const char16_t* text, std::string* utf8)
{
    utf8->clear();
    if (text == nullptr)
        return true;
    std::unique_ptr<char, decltype(&UTK_Free)> converted(UTK_UNICODE_To_UTF8(text), &UTK_Free);
    if (!converted)
        return false;
    *utf8 = converted.get();
    return true;
}

}  // namespace

void Event_IdCard(Packet* packet, CPlugin& plugin, const EventOutput& out)
{
    auto* card = reinterpret_cast<IdCardPacket*>(packet);
    std::string header, fields;
    int32_t error = card->error;
    if (!ToUtf8(card->headerText, &header) || !ToUtf8(card->fields, &fields)) {
        UTK_Log_Print(plugin.Log(), u"EVENT_ICR, UTK_UNICODE_To_UTF8() error: Out Of Memory");
        error = kOutOfMemory;
        header.clear();
        fields.clear();
    }
    if (card->kind == 1) {
        UTK_Log_Print(plugin.Log(), u"EVENT_ICR(): error: %d, Type: %d, Image: %hs", error, card->kind,
                      LogSafe(fields).c_str());
        out.command(IdCardImageEvent(error, fields));
        return;
    }
    UTK_Log_Print(plugin.Log(), u"EVENT_ICR(): error: %d, Type: %d, Json: 0x%p", error, card->kind,
                  static_cast<void*>(card->fields));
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
    if (!ToUtf8(card->fields, &fields)) {
        UTK_Log_Print(plugin.Log(), u"EVENT_SSC, UTK_UNICODE_To_UTF8() error: Out Of Memory");
        error = kOutOfMemory;
        fields.clear();
    }
    UTK_Log_Print(plugin.Log(), u"EVENT_SSC(): error: %d", error);
    out.command(SocialSecurityEvent(error, fields));
}

}  // namespace velm
