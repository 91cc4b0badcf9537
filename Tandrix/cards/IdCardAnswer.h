// The resident ID card answer: the text block and the coded photo, and the
// fields the text block holds.
#ifndef VELM_TANDRIX_CARDS_IDCARDANSWER_H
#define VELM_TANDRIX_CARDS_IDCARDANSWER_H

#include "protocol/IdCardLayout.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace velm::tandrix {

struct IdCardBlocks {
    std::array<uint8_t, idcard::kTextBytes> text{};
    std::array<uint8_t, idcard::kPhotoBytes> photo{};
};

// Reads the blocks out of a 2587-character answer. False when the answer
// has another size, a length field is not 0100 / 0400, or a block is not
// hexadecimal.
bool DecodeIdCardAnswer(std::string_view answer, IdCardBlocks* blocks);

struct IdCardText {
    std::u16string name;
    std::u16string sex;     // "男", "女" or "不详"
    std::u16string nation;  // from the nation-code table
    std::u16string birthDate;
    std::u16string address;
    std::u16string idNumber;
    std::u16string authority;
    std::u16string validFrom;
    std::u16string validUntil;
    int32_t sexFlag = -1;  // 0 for code 2, else 1
    int32_t nationCode = 0;
};

IdCardText DecodeTextBlock(const std::array<uint8_t, idcard::kTextBytes>& block);

}  // namespace velm::tandrix

#endif  // VELM_TANDRIX_CARDS_IDCARDANSWER_H
