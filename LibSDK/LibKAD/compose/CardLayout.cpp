/*
 * Builds the text items of both card sides from a kad_id_card record, places the two sides on a
 * page, and picks an image format from a file path's extension, all without drawing. FrontItems
 * and BackItems read each fixed-size field through FieldText, reshape a few values (the spaced
 * name, the split birth date, the dotted validity period), and pass each through Item with one of
 * four styles. LayOutPage fills a PageLayout from two size tables and centres each side in its
 * half of the page.
 */
#include "CardLayout.h"

#include <algorithm>
#include <cstring>

namespace velm::kad {
namespace {

constexpr char16_t kChineseFace[] = u"方正黑体简体";
constexpr char16_t kNumberFace[] = u"OCR-B 10 BT";
constexpr uint8_t kGb2312Charset = 134;
constexpr uint8_t kAnsiCharset = 0;
constexpr char16_t kLongTerm[] = u"长期";

struct ItemStyle {
    int32_t height;
    int32_t weight;
    uint8_t charset;
    const char16_t* face;
};

constexpr ItemStyle kText{29, 400, kGb2312Charset, kChineseFace};
constexpr ItemStyle kDigits{29, 400, kAnsiCharset, kChineseFace};
constexpr ItemStyle kName{33, 400, kGb2312Charset, kChineseFace};
constexpr ItemStyle kNumber{33, 700, kAnsiCharset, kNumberFace};

// Ends at the first zero unit, or after all KAD_FIELD_UNITS units when the field has no
// terminator.
std::u16string FieldText(const char16_t (&field)[KAD_FIELD_UNITS])
{
    return std::u16string(field, std::find(field, field + KAD_FIELD_UNITS, u'\0'));
}

// The memset zeroes every font field not set here and leaves a terminating zero after the copied
// face (at most 31 units) and text (at most GFX_ITEM_TEXT_UNITS - 1 units). right and bottom stay
// 0 unless given, as only the address item does (405, 400).
gfx_text_item Item(const std::u16string& text, int32_t x, int32_t y, const ItemStyle& style, int32_t right = 0,
                   int32_t bottom = 0)
{
    gfx_text_item item;
    memset(&item, 0, sizeof(item));
    item.left = x;
    item.top = y;
    item.right = right;
    item.bottom = bottom;
    item.font.lfHeight = style.height;
    item.font.lfWeight = style.weight;
    item.font.lfCharSet = style.charset;
    std::char_traits<char16_t>::copy(item.font.lfFaceName, style.face,
                                     std::min<size_t>(std::char_traits<char16_t>::length(style.face), 31));
    const size_t length = std::min<size_t>(text.size(), GFX_ITEM_TEXT_UNITS - 1);
    std::char_traits<char16_t>::copy(item.text, text.data(), length);
    item.alpha = 255;
    return item;
}

// "01" as "1" (and moved right by the width of the missing digit).
std::u16string TwoDigits(const std::u16string& digits, bool* single)
{
    *single = digits.size() == 2 && digits[0] == u'0';
    // "01" gives "1" with single set, while "10", "1" and "" come back unchanged with single
    // cleared.
    return *single ? digits.substr(1) : digits;
}

std::u16string Part(const std::u16string& text, size_t from, size_t count)
{
    // An empty string for a start past the end, and substr shortens an overlong count, so a
    // six-unit "199001" gives "01" for the month and an empty day.
    return from < text.size() ? text.substr(from, count) : std::u16string();
}

std::u16string Dotted(const std::u16string& date)
{
    // Only an eight-unit "yyyymmdd" is dotted, so "20200101" becomes "2020.01.01"; any other
    // length passes through as it came.
    if (date.size() != 8)
        return date;
    return date.substr(0, 4) + u"." + date.substr(4, 2) + u"." + date.substr(6, 2);
}

}  // namespace

std::u16string SpacedName(const std::u16string& name)
{
    // Characters, not units: a character beyond the basic plane is a pair.
    const auto isLead = [](char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; };
    // first counts the units of the first character: 2 for a surrogate pair, else 1. Example: "张三"
    // gives first 1, rest 1, so secondIsOne holds and three spaces go between them. A
    // one-character name has rest 0 and gets three trailing spaces. An empty name matches neither
    // case and stays empty, as does a three-character name.
    const size_t first = !name.empty() && isLead(name[0]) && name.size() > 1 ? 2 : 1;
    const size_t rest = name.size() > first ? name.size() - first : 0;
    const bool secondIsOne = rest == 1 || (rest == 2 && isLead(name[first]));
    if (!name.empty() && rest == 0)
        return name + u"   ";
    if (secondIsOne)
        return name.substr(0, first) + u"   " + name.substr(first);
    return name;
}

std::u16string ValidityPeriod(const std::u16string& from, const std::u16string& until)
{
    // until is compared whole with kLongTerm. If equal it is kept as it is, and otherwise it is
    // dotted like from.
    return Dotted(from) + u"-" + (until == kLongTerm ? until : Dotted(until));
}

std::vector<gfx_text_item> FrontItems(const kad_id_card& card)
{
    const std::u16string birth = FieldText(card.birth_date);
    bool singleMonth = false;
    bool singleDay = false;
    // The year is drawn at x 115. A month or day shown as one digit starts further right, by 8 for
    // the month (215 to 223) and by 11 for the day (276 to 287).
    const std::u16string month = TwoDigits(Part(birth, 4, 2), &singleMonth);
    const std::u16string day = TwoDigits(Part(birth, 6, 2), &singleDay);
    return {
        Item(SpacedName(FieldText(card.name)), 115, 45, kName),
        Item(FieldText(card.sex), 115, 100, kText),
        Item(FieldText(card.nation), 255, 100, kText),
        Item(Part(birth, 0, 4), 115, 155, kDigits),
        Item(month, singleMonth ? 223 : 215, 155, kDigits),
        Item(day, singleDay ? 287 : 276, 155, kDigits),
        Item(FieldText(card.address), 115, 215, kText, 405, 400),
        Item(FieldText(card.id_number), 228, 352, kNumber),
    };
}

std::vector<gfx_text_item> BackItems(const kad_id_card& card)
{
    return {
        Item(FieldText(card.authority), 275, 303, kText),
        Item(ValidityPeriod(FieldText(card.valid_from), FieldText(card.valid_until)), 275, 358, kText),
    };
}

bool LayOutPage(int32_t layout, int32_t orientation, PageLayout* page)
{
    // Rows are layouts 0 to 2 and columns are width and height. Portrait swaps the sizes for
    // layouts 0 and 1, but layout 2 becomes a narrow page of 674 x 855 with the sides stacked.
    static const int32_t kLandscape[3][2] = {{1968, 1386}, {2340, 1654}, {1353, 425}};
    static const int32_t kPortrait[3][2] = {{1386, 1968}, {1654, 2340}, {674, 855}};
    if (layout < 0 || layout > 2)
        return false;
    const bool portrait = orientation == 1;
    const int32_t* size = portrait ? kPortrait[layout] : kLandscape[layout];
    page->width = size[0];
    page->height = size[1];
    for (int32_t i = 0; i < 2; ++i) {
        SidePlace& side = page->sides[i];
        if (portrait) {
            // Each side is at most 674 x 425 and centred in its half. In landscape A4 (2340 x
            // 1654) the half is 1170 wide, so x is 248 for the front and 1418 for the back, and y
            // is 614. In portrait layout 2 the half is 427 high, so y is 1 for the front and 428
            // for the back, and x is 0.
            side.width = std::min(page->width, 674);
            side.height = std::min(page->height / 2, 425);
            side.x = (page->width - side.width) / 2;
            side.y = (page->height / 2 - side.height) / 2 + i * page->height / 2;
        } else {
            side.width = std::min(page->width / 2, 674);
            side.height = std::min(page->height, 425);
            side.x = (page->width / 2 - side.width) / 2 + i * page->width / 2;
            side.y = (page->height - side.height) / 2;
        }
    }
    return true;
}

ImageFormat FormatOfPath(const char16_t* path)
{
    // path must be non-null and zero-terminated. The last '.' may lie in a folder name, as in
    // "a.b/c", and that extension, "b/c", gives Unknown.
    const std::u16string text(path);
    const size_t dot = text.rfind(u'.');
    if (dot == std::u16string::npos)
        return ImageFormat::Unknown;
    // The extension is taken at most 23 units long, and only ASCII capitals are folded, so "JPG"
    // and "Jpeg" both match.
    std::u16string extension = text.substr(dot + 1, 23);
    for (char16_t& unit : extension)
        if (unit >= u'A' && unit <= u'Z')
            unit = static_cast<char16_t>(unit - u'A' + u'a');
    if (extension == u"jpg" || extension == u"jpeg")
        return ImageFormat::Jpeg;
    if (extension == u"bmp")
        return ImageFormat::Bmp;
    if (extension == u"png")
        return ImageFormat::Png;
    return ImageFormat::Unknown;
}

}  // namespace velm::kad
