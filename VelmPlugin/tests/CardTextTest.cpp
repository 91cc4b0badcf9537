// The texts of the card events: whatever a card holds, the event is JSON
// that a standard parser reads back to the card's own values.
#include <gtest/gtest.h>
#include <json/reader.h>
#include <json/value.h>

#include <memory>

#include "events/CardText.h"

namespace velm {
namespace {

// Converts UTF-16 to UTF-8 for failure messages and for feeding the event builders. The unique_ptr
// frees the buffer with UTK_Free, and a null result becomes an empty string.
std::string Utf8(const std::u16string& text)
{
    std::unique_ptr<char, decltype(&UTK_Free)> converted(UTK_UNICODE_To_UTF8(text.c_str()), &UTK_Free);
    return converted ? converted.get() : "";
}

Json::Value Parse(const std::string& text)
{
    Json::Value value;
    Json::Reader reader;
    // A text the reader rejects fails the test, but the partly read value is still returned so the
    // later checks run and report too.
    EXPECT_TRUE(reader.parse(text, value)) << text;
    return value;
}

TEST(CardText, EscapesWhatWouldEndOrBreakAString)
{
    const struct {
        std::u16string in;
        std::u16string out;
    } cases[] = {
        {u"张伟", u"张伟"},
        {u"a\"b", u"a\\\"b"},
        {u"a\\b", u"a\\\\b"},
        {u"a\nb\tc\r", u"a\\nb\\tc\\r"},
        {std::u16string(u"x\x01y", 3), u"x\\u0001y"},
        {u"</script>", u"</script>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(JsonEscaped(c.in), c.out) << Utf8(c.in);
}

TEST(CardText, IdCardEventIsJsonWithTheCardsValues)
{
    kad_id_card card{};
    UTK_WCSCOPY(card.name, KAD_FIELD_UNITS, u"张\"伟\\");
    // Unescaped, this address would end its string and add a second "cardno" member. The reader
    // must see it as one value, and cardno must keep the card's own number.
    UTK_WCSCOPY(card.address, KAD_FIELD_UNITS, u"上海市\n浦东\", \"cardno\": \"forged");
    UTK_WCSCOPY(card.id_number, KAD_FIELD_UNITS, u"31011519900101123X");
    UTK_WCSCOPY(card.valid_until, KAD_FIELD_UNITS, u"长期");
    const Json::Value event = Parse(IdCardFieldsEvent(0, "QUJD", Utf8(IdCardFields(card))));
    EXPECT_EQ(event["id"].asInt(), 311);
    EXPECT_EQ(event["type"].asInt(), 0);
    EXPECT_EQ(event["header"].asString(), "QUJD");
    EXPECT_EQ(event["name"].asString(), "张\"伟\\");
    EXPECT_EQ(event["address"].asString(), "上海市\n浦东\", \"cardno\": \"forged");
    EXPECT_EQ(event["cardno"].asString(), "31011519900101123X");
    EXPECT_EQ(event["enddate"].asString(), "长期");
    EXPECT_EQ(event["sex"].asString(), "");
    // The member count pins the whole set, so a stray member produced by a badly escaped field
    // would show up here.
    EXPECT_EQ(event.size(), 13u);

    // A bare event carries only id, error and type, with no card fields.
    EXPECT_EQ(Parse(IdCardBareEvent(46)), Parse("{\"id\": 311, \"error\": 46, \"type\": 0}"));
    const Json::Value image = Parse(IdCardImageEvent(0, Utf8(JsonEscaped(u"/tmp/a \"b\".png"))));
    EXPECT_EQ(image["image"].asString(), "/tmp/a \"b\".png");
    EXPECT_EQ(image["type"].asInt(), 1);
}

TEST(CardText, SocialSecurityEventIsJson)
{
    kad_ssc_card card{};
    UTK_WCSCOPY(card.name, KAD_FIELD_UNITS, u"O'Brien \"Jr\"");
    UTK_WCSCOPY(card.social_security_number, KAD_FIELD_UNITS, u"310115");
    const Json::Value event = Parse(SocialSecurityEvent(0, Utf8(SocialSecurityFields(card))));
    EXPECT_EQ(event["id"].asInt(), 313);
    EXPECT_EQ(event["Name"].asString(), "O'Brien \"Jr\"");
    EXPECT_EQ(event["SSN"].asString(), "310115");
    EXPECT_EQ(event.size(), 14u);
    // With an error and no fields text, the event holds only id and error.
    EXPECT_EQ(Parse(SocialSecurityEvent(46, "")), Parse("{\"id\": 313, \"error\": 46}"));
}

}  // namespace
}  // namespace velm
