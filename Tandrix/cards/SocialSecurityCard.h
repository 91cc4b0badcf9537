// The social-security card application on a contact card: its records,
// the store they fill and the read that walks them.
#ifndef VELM_TANDRIX_CARDS_SOCIALSECURITYCARD_H
#define VELM_TANDRIX_CARDS_SOCIALSECURITYCARD_H

#include "transport/CardExchange.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace velm::tandrix {

// The store's fields, in the order of their record tags 01 to 0D.
enum class SscField {
    kIdentificationCode,    // 01
    kCardType,              // 02
    kVersion,               // 03
    kSerialNumber,          // 04, the issuing institution's number
    kIssueDate,             // 05
    kValidUntil,            // 06
    kCardNumber,            // 07
    kSocialSecurityNumber,  // 08
    kName,                  // 09
    kSex,                   // 0A
    kNation,                // 0B
    kBirthplace,            // 0C
    kBirthDate,             // 0D
};
constexpr size_t kSscFieldCount = 13;

struct SscStore {
    std::array<std::u16string, kSscFieldCount> fields;
    bool valid = false;  // set when a whole read completed

    const std::u16string& Field(SscField field) const { return fields[static_cast<size_t>(field)]; }
    void Clear() { *this = SscStore(); }
};

// Stores the field a record answer carries (reader status, tag, length,
// value, SW1 SW2). False, storing nothing, when the tag is unknown or the
// answer is shorter than the positions its field is taken from.
bool StoreSscRecordAnswer(std::string_view answer, SscStore* store);

// The whole read: GET CHALLENGE, SELECT of the application, then records 1
// to 7 of the files with short identifiers 5 and 6.
int32_t ReadSocialSecurityCard(CardSlotContext& slot, SscStore* store);

}  // namespace velm::tandrix

#endif  // VELM_TANDRIX_CARDS_SOCIALSECURITYCARD_H
