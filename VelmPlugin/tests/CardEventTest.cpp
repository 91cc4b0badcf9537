// The card events as the page gets them from the packets the card callbacks
// queue: the records travel as LibKAD filled them, and the worker alone
// escapes and converts, so whatever a card holds the event is JSON that
// reads back to the card's own values.
#include <gtest/gtest.h>
#include <json/reader.h>
#include <json/value.h>

#include <cstring>
#include <string>
#include <vector>

#include "events/EventPackets.h"
#include "events/EventTable.h"
#include "plugin/CPlugin.h"

namespace velm {
namespace {

// The text the worker sends for a packet (RunEvent frees the packet).
std::string SentFor(Packet* packet)
{
    CPlugin plugin;
    std::vector<std::string> sent;
    EventOutput out;
    out.command = [&](const std::string& text) { sent.push_back(text); };
    RunEvent(packet, plugin, out);
    EXPECT_EQ(sent.size(), 1u);
    return sent.empty() ? std::string() : sent[0];
}

Json::Value Parsed(const std::string& text)
{
    Json::Value value;
    EXPECT_TRUE(Json::Reader().parse(text, value)) << text;
    return value;
}

template <class T>
T* NewPacket(int32_t type)
{
    auto* packet = static_cast<T*>(UTK_Alloc(sizeof(T)));
    packet->header.type = type;
    return packet;
}

TEST(CardEvent, AnIdCardTravelsAsItsRecordAndPhoto)
{
    auto* packet = NewPacket<IdCardPacket>(kEventIdCard);
    UTK_WCSCOPY(packet->card.name, KAD_FIELD_UNITS, u"张\"伟\\");
    UTK_WCSCOPY(packet->card.address, KAD_FIELD_UNITS, u"上海市\n浦东\", \"cardno\": \"forged");
    UTK_WCSCOPY(packet->card.id_number, KAD_FIELD_UNITS, u"31011519900101123X");
    UTK_WCSCOPY(packet->card.valid_until, KAD_FIELD_UNITS, u"长期");
    packet->hasCard = 1;
    packet->photo = static_cast<char*>(UTK_Alloc(4));
    std::memcpy(packet->photo, "QUJD", 4);
    packet->photoLength = 4;
    const std::string text = SentFor(&packet->header);
    EXPECT_EQ(text.find('\n'), std::string::npos) << "one line";
    const Json::Value event = Parsed(text);
    EXPECT_EQ(event["id"].asInt(), 311);
    EXPECT_EQ(event["error"].asInt(), 0);
    EXPECT_EQ(event["type"].asInt(), 0);
    EXPECT_EQ(event["header"].asString(), "QUJD");
    EXPECT_EQ(event["name"].asString(), "张\"伟\\");
    EXPECT_EQ(event["address"].asString(), "上海市\n浦东\", \"cardno\": \"forged");
    EXPECT_EQ(event["cardno"].asString(), "31011519900101123X");
    EXPECT_EQ(event["enddate"].asString(), "长期");
    EXPECT_EQ(event["sex"].asString(), "");
}

TEST(CardEvent, WhatACardEventCarriesWithoutACard)
{
    // A card without a photo has an empty header.
    auto* noPhoto = NewPacket<IdCardPacket>(kEventIdCard);
    noPhoto->hasCard = 1;
    const Json::Value withoutPhoto = Parsed(SentFor(&noPhoto->header));
    EXPECT_EQ(withoutPhoto["header"].asString(), "");
    EXPECT_EQ(withoutPhoto["name"].asString(), "");

    // A failed read names only its error.
    auto* failed = NewPacket<IdCardPacket>(kEventIdCard);
    failed->error = kCardNotFound;
    EXPECT_EQ(Parsed(SentFor(&failed->header)), Parsed(R"({"id": 311, "error": 46, "type": 0})"));

    // A composed image: its path, escaped by the worker.
    auto* composed = NewPacket<IdCardPacket>(kEventIdCard);
    composed->kind = 1;
    composed->image = UTK_SysAllocString(u"/tmp/a \"b\"\\c.png");
    const Json::Value image = Parsed(SentFor(&composed->header));
    EXPECT_EQ(image["type"].asInt(), 1);
    EXPECT_EQ(image["image"].asString(), "/tmp/a \"b\"\\c.png");

    // A composition whose path could not be copied.
    auto* lost = NewPacket<IdCardPacket>(kEventIdCard);
    lost->kind = 1;
    lost->error = kOutOfMemory;
    EXPECT_EQ(Parsed(SentFor(&lost->header)), Parsed(R"({"id": 311, "error": 3, "type": 1, "image": ""})"));
}

TEST(CardEvent, ASocialSecurityCardTravelsAsItsRecord)
{
    auto* packet = NewPacket<SocialSecurityPacket>(kEventSocialSecurity);
    UTK_WCSCOPY(packet->card.name, KAD_FIELD_UNITS, u"O'Brien \"Jr\"");
    UTK_WCSCOPY(packet->card.social_security_number, KAD_FIELD_UNITS, u"310115");
    packet->hasCard = 1;
    const Json::Value event = Parsed(SentFor(&packet->header));
    EXPECT_EQ(event["id"].asInt(), 313);
    EXPECT_EQ(event["Name"].asString(), "O'Brien \"Jr\"");
    EXPECT_EQ(event["SSN"].asString(), "310115");
    EXPECT_EQ(event.size(), 14u);

    auto* failed = NewPacket<SocialSecurityPacket>(kEventSocialSecurity);
    failed->error = kPsamNotFound;
    EXPECT_EQ(Parsed(SentFor(&failed->header)), Parsed(R"({"id": 313, "error": 52})"));
}

}  // namespace
}  // namespace velm
