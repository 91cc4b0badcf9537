// The health card's cardholder files item by item: one item a record,
// each read as text (up to its first zero byte) or as lower-case
// hexadecimal digits, and written as text (zero-filled, cut to its length)
// or as digits packed two a byte (FF after). The files and their items are
// the table in CardholderItems.cpp.
#ifndef VELM_KT915P03_SDK_PELLORA_CARDS_CARDHOLDERITEMS_H
#define VELM_KT915P03_SDK_PELLORA_CARDS_CARDHOLDERITEMS_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace velm::pellora {

enum class CardholderFile { kIssuer, kDemographic1, kPayment, kAddress, kLinkman, kDemographic2, kIdCard, kBiometric };

constexpr int32_t kItemsLaterRecordFailed = -99;
constexpr size_t kItemRecordBytes = 256;  // a record is read into this much
// The longest item a reader gives (a record of 256 bytes as hexadecimal digits).
constexpr size_t kMaxItemText = 2 * kItemRecordBytes;

// The items of the file's records into the outputs (one a record, null:
// not wanted): 0, or the first record's failure.
int32_t ReadItems(CardholderFile file, int32_t handle, char* const* outputs, size_t count);
// The non-empty inputs written to their records: 0, the first record's
// failure, or kItemsLaterRecordFailed with "写入失败：" and the labels of
// the failed records in errorText.
int32_t WriteItems(CardholderFile file, int32_t handle, const char* const* inputs, size_t count, char* errorText);
// The longest error text WriteItems gives (bytes, code page 936).
size_t MaxItemsErrorText();

// "写入失败：" in code page 936.
std::string WriteFailedText();
// The bytes as lower-case hexadecimal digits.
std::string LowerHex(const uint8_t* bytes, size_t count);

}  // namespace velm::pellora

#endif  // VELM_KT915P03_SDK_PELLORA_CARDS_CARDHOLDERITEMS_H
