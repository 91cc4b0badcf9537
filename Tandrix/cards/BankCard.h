// A bank card's account number and expiry, read from its payment
// application over the contact slot or the contactless interface.
#ifndef VELM_TANDRIX_CARDS_BANKCARD_H
#define VELM_TANDRIX_CARDS_BANKCARD_H

#include "transport/CardExchange.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace velm::tandrix {

enum class BankInterface { kContact, kContactless };

// The payment application's identifier in the directory record: the 16
// characters from the first "A000000"; the China UnionPay debit application
// when the answer is shorter than 17 characters or names none whole.
std::string ApplicationIdOf(std::string_view directoryAnswer);
constexpr std::string_view kDefaultApplicationId = "A000000333010101";

// Account number and expiry (YYMM) from the track-2 equivalent data (tag
// 57) of a record answer. False when the record holds no whole track or
// the track has no separator "D" followed by four characters.
bool ParseTrack2(std::string_view recordAnswer, std::string* account, std::string* expiry);

// "account,YYMM", or nothing with the status in *status.
int32_t ReadBankCardNumber(CardSlotContext& slot, BankInterface where, std::u16string* number);

// Powers the contactless field and activates the card ("51", then "50").
int32_t PowerOnContactless(CardSlotContext& slot);

}  // namespace velm::tandrix

#endif  // VELM_TANDRIX_CARDS_BANKCARD_H
