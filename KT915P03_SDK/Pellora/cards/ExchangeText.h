// The exchange text of a treatment record: one item per field, each the
// item number (the first item number plus the entry, three digits), the
// value's length (four digits), the value (a text field's characters up to
// its first zero byte; any other field's bytes as lower-case hexadecimal
// digits) and the spacer.
#ifndef VELM_KT915P03_SDK_PELLORA_CARDS_EXCHANGETEXT_H
#define VELM_KT915P03_SDK_PELLORA_CARDS_EXCHANGETEXT_H

#include "cards/HealthDictionary.h"

#include <cstdint>
#include <string>
#include <vector>

namespace velm::pellora {

constexpr int32_t kExchangeBad = -8;  // a bad number, item, length, spacer or text

// A field's value in exchange text (ans: up to its first zero byte, else hex).
std::string FieldValue(const DictionaryField& field, const uint8_t* record);

// The items of entries 0 to `last` of the record image. Item numbers have
// three digits: the first item number lies in 0 to 999 - last (else empty,
// and false).
bool RecordToText(const TreatmentDictionary& dictionary, const uint8_t* image, size_t last, int firstItem, char spacer,
                  std::string* text);

// The longest exchange text of the dictionary's record.
size_t MaxTextBytes(const TreatmentDictionary& dictionary);

// Digits packed two a byte, high first, into `bytes` bytes: an odd count
// ends with F, the rest is FF. Hexadecimal digits are taken as they stand
// (a read-back field's F padding, a binary field's bytes). False for
// another character or more than 2 * bytes digits.
bool PackDigits(const char* digits, size_t count, uint8_t* output, size_t bytes);

// The text (text.size() characters) into a record image of the
// dictionary's length (text fields 00, the others FF where no item gives
// them). Items number firstItem to firstItem + entries - 1; each item ends
// with the spacer (the last one may end with the text). 0 or kExchangeBad.
int32_t TextToRecord(const TreatmentDictionary& dictionary, const std::string& text, int firstItem, char spacer,
                     std::vector<uint8_t>* image);

}  // namespace velm::pellora

#endif  // VELM_KT915P03_SDK_PELLORA_CARDS_EXCHANGETEXT_H
