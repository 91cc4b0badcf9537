// Mifare Classic 1K cards (16 sectors of four 16-byte blocks) on the
// reader's contactless interface: card type 0x15 in slot 0.
#ifndef VELM_KT915P03_SDK_HARVEX_CARDS_MIFARE_H
#define VELM_KT915P03_SDK_HARVEX_CARDS_MIFARE_H

#include "reader/CReader.h"

#include <cstdint>

namespace velm::harvex {

class MifareFamily {
public:
    static constexpr int32_t kBlocks = 64;
    static constexpr int32_t kKeyA = 0;
    static constexpr int32_t kKeyB = 1;
    static constexpr size_t kKeyBytes = 6;

    explicit MifareFamily(CReader& reader) : reader_(reader) {}

    int32_t Reset(Bytes* atr);
    // 8 upper-case hexadecimal digits of the card's serial number.
    int32_t GetUid(std::string* uid);
    int32_t Authenticate(int32_t keyType, int32_t block, const uint8_t* key);
    int32_t ReadBlock(int32_t block, uint8_t* data);
    int32_t WriteBlock(int32_t block, const uint8_t* data);
    int32_t Increment(int32_t block, uint32_t value);
    int32_t Decrement(int32_t block, uint32_t value);
    int32_t Copy(int32_t fromBlock, int32_t toBlock);

private:
    // A value operation on a block and the transfer of its result.
    int32_t ChangeValue(uint8_t operation, int32_t block, uint32_t value);
    int32_t ValueStep(uint8_t operation, uint8_t block, uint32_t value);

    CReader& reader_;
};

}  // namespace velm::harvex

#endif  // VELM_KT915P03_SDK_HARVEX_CARDS_MIFARE_H
