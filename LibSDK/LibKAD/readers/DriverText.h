// The card texts the vendors' drivers hand over, read into the records:
// "|"-separated 8-bit text (mt), the fixed UTF-16 record (xt) and ":"-
// separated UTF-16 text (kt single).
//
// A driver's text is outside input that need not end where it should: every
// scan here stops at the end of the buffer the driver was given (a text
// without its zero ends there), a field without its separator ends at the
// end of the text, fields that are not there stay empty, and every field is
// cut to 63 characters when it is stored.
#ifndef VELM_LIBSDK_LIBKAD_READERS_DRIVERTEXT_H
#define VELM_LIBSDK_LIBKAD_READERS_DRIVERTEXT_H

#include "CardRecords.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace velm::kad {

// Text up to its zero, or the whole room when there is none.
std::string_view BoundedText(const char* text, size_t room);
std::u16string_view BoundedText(const char16_t* text, size_t room);

// The count-th field (from 0) of a text cut at each separator; empty when
// the text has fewer fields.
std::u16string_view NthField(std::u16string_view text, char16_t separator, size_t index);

// A text into a record field: at most 63 characters, never half a surrogate pair.
void StoreField(std::u16string_view text, Field& field);

// The photo of the drivers whose Base64 text is UTF-16: the low byte of
// each unit (the text is ASCII), zero-terminated, from UTK_Alloc. False
// when the memory cannot be had; an empty text gives no photo.
bool PhotoFromUnits(std::u16string_view text, PhotoText& photo);

// ---- mt ----------------------------------------------------------------------

// What mtx_32 and SSCardDriver are given to write their text into.
inline constexpr size_t kMtIdTextRoom = 4096;
inline constexpr size_t kMtSocialSecurityTextRoom = 1024;

// The ID card text, already widened: name|sex|nation|birth date|address|ID
// number|authority|valid-from|valid-until.
void FillMtIdCard(std::u16string_view text, kad_id_card& card);
// The social-security text, already widened: area code|social-security
// number|card number|identification code|name|(unused)|version|issue
// date|valid-until. Card type, sex, nation and birth date stay empty.
void FillMtSocialSecurityCard(std::u16string_view text, kad_ssc_card& card);

// ---- xt ----------------------------------------------------------------------

// The record GetIDCardInfo fills: UTF-16 texts, each zero-terminated within
// its room, at fixed byte offsets (asserted beside the definition).
struct XtCardRecord {
    char16_t name[32];
    char16_t sex[4];
    char16_t nation[12];
    char16_t birthDate[18];
    char16_t address[72];
    char16_t idNumber[36];
    char16_t authority[64];
    char16_t validFrom[18];
    char16_t validUntil[148];
    char16_t certificateType;  // zero for a resident ID card
    char16_t unread[1176];
    char16_t photo[8192];  // Base64 text
};

void FillXtIdCard(const XtCardRecord& record, kad_id_card& card);
std::u16string_view XtPhotoText(const XtCardRecord& record);

// ---- kt single ---------------------------------------------------------------

// What IdReadCard is given: 819200 bytes of UTF-16.
inline constexpr size_t kKtSingleTextUnits = 819200 / sizeof(char16_t);

// The text of IdReadCard: the certificate letter, a separator, then fourteen
// fields each ended by ":".
struct KtSingleText {
    char16_t letter = 0;  // 'A' resident ID card, 'J' residence permit
    std::u16string_view fields[14];

    std::u16string_view Field(size_t number) const { return fields[number - 1]; }  // 1 to 14
};

KtSingleText ParseKtSingleText(std::u16string_view text);
void FillKtSingleIdCard(const KtSingleText& text, kad_id_card& card);
void FillKtSinglePermit(const KtSingleText& text, kad_permit_card& card);

// An issue count: the leading decimal digits, at most 23 of them read,
// held at the largest 32-bit value when they say more.
int32_t IssueCount(std::u16string_view digits);

// The permit's region from the ID number's first two characters ("81" 1,
// "82" 2, "83" 3); any other prefix leaves it as it was.
void SetPermitRegion(kad_permit_card& card);

}  // namespace velm::kad

#endif  // VELM_LIBSDK_LIBKAD_READERS_DRIVERTEXT_H
