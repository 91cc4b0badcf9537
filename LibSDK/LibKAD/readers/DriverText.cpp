/*
 * Copies the text that reader drivers hand over into the fixed-size fields of the card records.
 * The mt back-end's text has fields separated by '|'. The xt back-end fills an XtCardRecord. The
 * kt single back-end's text is a letter followed by fields separated by ':'. Every value reaches a
 * record through StoreField, which copies at most KAD_FIELD_UNITS units. PhotoFromUnits,
 * IssueCount and SetPermitRegion handle the photo text, the issue count and the permit region.
 */
#include "DriverText.h"

#include "common/LibUTK.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <iterator>
#include <string>

namespace velm::kad {

// These pin XtCardRecord to the byte offsets the driver writes, so a change to the struct stops
// the build instead of misreading the driver's record.
static_assert(sizeof(XtCardRecord) == 19546);
static_assert(offsetof(XtCardRecord, sex) == 64);
static_assert(offsetof(XtCardRecord, nation) == 72);
static_assert(offsetof(XtCardRecord, birthDate) == 96);
static_assert(offsetof(XtCardRecord, address) == 132);
static_assert(offsetof(XtCardRecord, idNumber) == 276);
static_assert(offsetof(XtCardRecord, authority) == 348);
static_assert(offsetof(XtCardRecord, validFrom) == 476);
static_assert(offsetof(XtCardRecord, validUntil) == 512);
static_assert(offsetof(XtCardRecord, certificateType) == 808);
static_assert(offsetof(XtCardRecord, photo) == 3162);

namespace {

constexpr size_t kIssueCountDigits = 23;

// Bounds the scan by the array's full length, so an array without a terminator is read only within
// itself.
template <size_t N>
std::u16string_view Room(const char16_t (&text)[N])
{
    return BoundedText(text, N);
}

}  // namespace

std::string_view BoundedText(const char* text, size_t room)
{
    // strnlen stops at the first zero byte or after room bytes, whichever comes first.
    return {text, strnlen(text, room)};
}

std::u16string_view BoundedText(const char16_t* text, size_t room)
{
    return {text, static_cast<size_t>(std::find(text, text + room, u'\0') - text)};
}

std::u16string_view NthField(std::u16string_view text, char16_t separator, size_t index)
{
    // Example: in "a||c", index 1 gives "", index 2 gives "c" (the last field runs to the end) and
    // index 3 gives "" because a separator is missing.
    size_t start = 0;
    for (size_t i = 0; i < index; ++i) {
        const size_t end = text.find(separator, start);
        if (end == std::u16string_view::npos)
            return {};
        start = end + 1;
    }
    const size_t end = text.find(separator, start);
    return text.substr(start, end == std::u16string_view::npos ? std::u16string_view::npos : end - start);
}

void StoreField(std::u16string_view text, Field& field)
{
    // Never more than the field takes is copied out of the driver's text.
    const std::u16string bounded(text.substr(0, KAD_FIELD_UNITS));
    UTK_WCSCOPY(field, KAD_FIELD_UNITS, bounded.c_str());
}

bool PhotoFromUnits(std::u16string_view text, PhotoText& photo)
{
    // The old photo is reset first, so an empty text leaves no photo and still returns true, and a
    // failed allocation leaves no photo and returns false.
    photo.Reset();
    if (text.empty())
        return true;
    char* bytes = static_cast<char*>(UTK_Alloc(text.size() + 1));
    if (bytes == nullptr)
        return false;
    for (size_t i = 0; i < text.size(); ++i)
        bytes[i] = static_cast<char>(text[i] & 0xFF);
    photo.data = bytes;
    photo.length = static_cast<uint32_t>(text.size());
    return true;
}

void FillMtIdCard(std::u16string_view text, kad_id_card& card)
{
    // The fields are taken in this order from the '|' fields 0 to 8. A field missing at the end is
    // stored empty.
    Field* const fields[] = {&card.name,      &card.sex,       &card.nation,     &card.birth_date, &card.address,
                             &card.id_number, &card.authority, &card.valid_from, &card.valid_until};
    for (size_t i = 0; i < std::size(fields); ++i)
        StoreField(NthField(text, u'|', i), *fields[i]);
}

void FillMtSocialSecurityCard(std::u16string_view text, kad_ssc_card& card)
{
    // Field 6 (from 1) is not kept.
    Field* const fields[] = {&card.serial_number, &card.social_security_number,
                             &card.card_number,   &card.identification_code,
                             &card.name,          nullptr,
                             &card.version,       &card.issue_date,
                             &card.valid_until};
    // The null entry skips field 5 (from 0), and the fields after it keep their places.
    for (size_t i = 0; i < std::size(fields); ++i)
        if (fields[i] != nullptr)
            StoreField(NthField(text, u'|', i), *fields[i]);
}

void FillXtIdCard(const XtCardRecord& record, kad_id_card& card)
{
    StoreField(Room(record.name), card.name);
    StoreField(Room(record.sex), card.sex);
    StoreField(Room(record.nation), card.nation);
    StoreField(Room(record.birthDate), card.birth_date);
    StoreField(Room(record.address), card.address);
    StoreField(Room(record.idNumber), card.id_number);
    StoreField(Room(record.authority), card.authority);
    StoreField(Room(record.validFrom), card.valid_from);
    StoreField(Room(record.validUntil), card.valid_until);
}

std::u16string_view XtPhotoText(const XtCardRecord& record)
{
    return Room(record.photo);
}

KtSingleText ParseKtSingleText(std::u16string_view text)
{
    KtSingleText parsed;
    if (text.empty())
        return parsed;
    parsed.letter = text[0];
    // The letter and the separator after it.
    std::u16string_view rest = text.substr(std::min<size_t>(2, text.size()));
    for (std::u16string_view& field : parsed.fields) {
        const size_t end = rest.find(u':');
        field = rest.substr(0, end);
        rest = end == std::u16string_view::npos ? std::u16string_view() : rest.substr(end + 1);
    }
    return parsed;
}

void FillKtSingleIdCard(const KtSingleText& text, kad_id_card& card)
{
    // The ID card and the permit take fields 1, 3 and 7 to 12 from the same places. Only field 5
    // (nation) and field 6 (pass number) differ, and the permit also reads field 13 as its issue
    // count.
    StoreField(text.Field(1), card.name);
    StoreField(text.Field(3), card.sex);
    StoreField(text.Field(5), card.nation);
    StoreField(text.Field(7), card.birth_date);
    StoreField(text.Field(8), card.address);
    StoreField(text.Field(9), card.id_number);
    StoreField(text.Field(10), card.authority);
    StoreField(text.Field(11), card.valid_from);
    StoreField(text.Field(12), card.valid_until);
}

void FillKtSinglePermit(const KtSingleText& text, kad_permit_card& card)
{
    StoreField(text.Field(1), card.name);
    StoreField(text.Field(3), card.sex);
    StoreField(text.Field(6), card.pass_number);
    StoreField(text.Field(7), card.birth_date);
    StoreField(text.Field(8), card.address);
    StoreField(text.Field(9), card.id_number);
    StoreField(text.Field(10), card.authority);
    StoreField(text.Field(11), card.valid_from);
    StoreField(text.Field(12), card.valid_until);
    // The region is set last because it is read from the id_number just stored.
    card.issue_count = IssueCount(text.Field(13));
    SetPermitRegion(card);
}

int32_t IssueCount(std::u16string_view digits)
{
    // Reads only the leading digits, at most 23, and clamps at INT32_MAX on each step so the sum
    // cannot overflow. Examples: "12ab" gives 12, "" gives 0 and "99999999999" gives 2147483647.
    int64_t count = 0;
    for (size_t i = 0; i < digits.size() && i < kIssueCountDigits; ++i) {
        if (digits[i] < u'0' || digits[i] > u'9')
            break;
        count = std::min<int64_t>(count * 10 + (digits[i] - u'0'), INT32_MAX);
    }
    return static_cast<int32_t>(count);
}

void SetPermitRegion(kad_permit_card& card)
{
    // Only an id_number starting "81", "82" or "83" sets the region (1, 2 or 3). Any other leaves
    // the region as it was.
    if (card.id_number[0] == u'8' && card.id_number[1] >= u'1' && card.id_number[1] <= u'3')
        card.region = card.id_number[1] - u'0';
}

}  // namespace velm::kad
