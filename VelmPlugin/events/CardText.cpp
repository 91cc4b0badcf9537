#include "events/CardText.h"

#include <algorithm>
#include <cstdio>

namespace velm {
namespace {

using Field = char16_t[KAD_FIELD_UNITS];

std::u16string FieldText(const Field& field)
{
    return std::u16string(field, std::find(field, field + KAD_FIELD_UNITS, u'\0'));
}

struct Member {
    const char16_t* name;
    const Field* field;
};

template <size_t N>
std::u16string Members(const Member (&members)[N])
{
    std::u16string text;
    for (const Member& member : members) {
        if (!text.empty())
            text += u", ";
        text += u"\"";
        text += member.name;
        text += u"\": \"";
        text += JsonEscaped(FieldText(*member.field));
        text += u"\"";
    }
    return text;
}

}  // namespace

std::u16string JsonEscaped(const std::u16string& text)
{
    static const char16_t kHex[] = u"0123456789abcdef";
    std::u16string escaped;
    escaped.reserve(text.size());
    for (char16_t unit : text) {
        switch (unit) {
        case u'"':
            escaped += u"\\\"";
            break;
        case u'\\':
            escaped += u"\\\\";
            break;
        case u'\n':
            escaped += u"\\n";
            break;
        case u'\r':
            escaped += u"\\r";
            break;
        case u'\t':
            escaped += u"\\t";
            break;
        default:
            if (unit < 0x20) {
                escaped += u"\\u00";
                escaped += kHex[unit >> 4];
                escaped += kHex[unit & 0xF];
            } else {
                escaped += unit;
            }
        }
    }
    return escaped;
}

std::u16string IdCardFields(const kad_id_card& card)
{
    const Member members[] = {
        {u"name", &card.name},           {u"sex", &card.sex},
        {u"nation", &card.nation},       {u"birthday", &card.birth_date},
        {u"address", &card.address},     {u"cardno", &card.id_number},
        {u"agency", &card.authority},    {u"startdate", &card.valid_from},
        {u"enddate", &card.valid_until},
    };
    return Members(members);
}

std::u16string SocialSecurityFields(const kad_ssc_card& card)
{
    const Member members[] = {
        {u"IC", &card.identification_code}, {u"Type", &card.card_type},      {u"Ver", &card.version},
        {u"SN", &card.serial_number},       {u"NO", &card.card_number},      {u"Date", &card.issue_date},
        {u"Term", &card.valid_until},       {u"Name", &card.name},           {u"Sex", &card.sex},
        {u"Nation", &card.nation},          {u"Birthday", &card.birth_date}, {u"SSN", &card.social_security_number},
    };
    return Members(members);
}

std::string IdCardFieldsEvent(int32_t error, const std::string& header, const std::string& fields)
{
    return "{\"id\": 311, \"error\": " + std::to_string(error) + ", \"type\": 0, \"header\": \"" + header + "\", " +
           fields + "}";
}

std::string IdCardBareEvent(int32_t error)
{
    return "{\"id\": 311, \"error\": " + std::to_string(error) + ", \"type\": 0}";
}

std::string IdCardImageEvent(int32_t error, const std::string& image)
{
    return "{\"id\": 311, \"error\": " + std::to_string(error) + ", \"type\": 1, \"image\": \"" + image + "\"}";
}

std::string SocialSecurityEvent(int32_t error, const std::string& fields)
{
    if (fields.empty())
        return "{\"id\": 313, \"error\": " + std::to_string(error) + "}";
    return "{\"id\": 313, \"error\": " + std::to_string(error) + ", " + fields + "}";
}

}  // namespace velm
