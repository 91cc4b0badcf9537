/*
 * Turns the 256-byte UCS-2 text block into code page 936 strings. Each field has a fixed byte
 * offset and character count, looked up by its IdField value. Nation and sex codes taken from the
 * fields are turned into names.
 */
#include "idcard/IdCardText.h"

#include "platform/CodePage936.h"

#include <array>

namespace velm::harvex {

namespace {
// The rows follow the order of IdField because PlaceOf indexes by the enum's value; for example
// kAddress, value 4, gives offset 52 and 35 units, bytes 52 to 121.
const IdFieldPlace kPlaces[] = {
    {IdField::kName, 0, 15},        {IdField::kSex, 30, 1},        {IdField::kNation, 32, 2},
    {IdField::kBirth, 36, 8},       {IdField::kAddress, 52, 35},   {IdField::kNumber, 122, 18},
    {IdField::kAuthority, 158, 15}, {IdField::kValidFrom, 188, 8}, {IdField::kValidUntil, 204, 8},
};

// GB 3304, without the word for "nation"; entries 57, 58, 98 and 99 are
// the reader SDK's own. 58 is written in code page 936 directly: its first
// character lies in the code page's user-defined area.
constexpr size_t kNations = 100;
// Indexed by the nation code itself: 57 entries for codes 00 to 56.
const std::array<const char16_t*, 57> kGb3304 = {
    u"未知",   u"汉",     u"蒙古",   u"回",       u"藏",     u"维吾尔", u"苗",   u"彝",     u"壮",   u"布依",
    u"朝鲜",   u"满",     u"侗",     u"瑶",       u"白",     u"土家",   u"哈尼", u"哈萨克", u"傣",   u"黎",
    u"傈僳",   u"佤",     u"畲",     u"高山",     u"拉祜",   u"水",     u"东乡", u"纳西",   u"景颇", u"柯尔克孜",
    u"土",     u"达斡尔", u"仫佬",   u"羌",       u"布朗",   u"撒拉",   u"毛南", u"仡佬",   u"锡伯", u"阿昌",
    u"普米",   u"塔吉克", u"怒",     u"乌孜别克", u"俄罗斯", u"鄂温克", u"德昂", u"保安",   u"裕固", u"京",
    u"塔塔尔", u"独龙",   u"鄂伦春", u"赫哲",     u"门巴",   u"珞巴",   u"基诺",
};
const char kNation58[] = "\xF8\xDC\xBC\xD2\xC8\xCB";
}  // namespace

const IdFieldPlace& PlaceOf(IdField field)
{
    return kPlaces[static_cast<size_t>(field)];
}

std::string Ucs2ToText(const Bytes& bytes, size_t offset, size_t units)
{
    std::u16string text;
    for (size_t i = 0; i < units; ++i) {
        size_t at = offset + 2 * i;
        // Bytes past the block's end read as 0, and the first 0 ends the text below.
        uint8_t low = at < bytes.size() ? bytes[at] : 0;
        uint8_t high = at + 1 < bytes.size() ? bytes[at + 1] : 0;
        text.push_back(static_cast<char16_t>(low | high << 8));
    }
    std::string converted = platform::ToCodePage936(text);
    // The text ends at its first NUL, as the caller reads it, and after its
    // last byte that is not a space.
    converted = converted.substr(0, converted.find('\0'));
    // A field of only spaces gives an empty string.
    size_t last = converted.find_last_not_of(' ');
    return last == std::string::npos ? std::string() : converted.substr(0, last + 1);
}

std::string FieldText(const Bytes& text, IdField field)
{
    const IdFieldPlace& place = PlaceOf(field);
    return Ucs2ToText(text, place.offset, place.units);
}

std::string NationName(const std::string& code)
{
    size_t index = 0;
    // A code that is not exactly two digits keeps index 0.
    if (code.size() == 2 && code[0] >= '0' && code[0] <= '9' && code[1] >= '0' && code[1] <= '9')
        index = static_cast<size_t>((code[0] - '0') * 10 + (code[1] - '0'));
    static_assert(kNations == 100, "two digits");
    // Codes 00 to 56 come from the table, 57, 58, 98 and 99 from the cases below, and 59 to 97
    // give an empty string.
    if (index < kGb3304.size())
        return platform::ToCodePage936(kGb3304[index]);
    switch (index) {
    case 57:
        return platform::ToCodePage936(u"穿青人");
    case 58:
        // Returned as stored, without conversion, since these bytes are already in code page 936.
        return kNation58;
    case 98:
        return platform::ToCodePage936(u"入籍");
    case 99:
        return platform::ToCodePage936(u"其他");
    default:
        return {};
    }
}

bool SexName(const std::string& code, std::string* name)
{
    // Only the exact strings match; "01" is refused.
    if (code == "1")
        *name = platform::ToCodePage936(u"男");
    else if (code == "2")
        *name = platform::ToCodePage936(u"女");
    else
        return false;
    return true;
}

}  // namespace velm::harvex
