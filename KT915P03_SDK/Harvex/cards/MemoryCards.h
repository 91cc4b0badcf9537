// SLE4442 (256 bytes) and SLE4428 (1 KiB) memory cards in a contact slot,
// reset with card type 0. Reads copy at most the length the caller gives,
// however much the card answers.
#ifndef VELM_KT915P03_SDK_HARVEX_CARDS_MEMORYCARDS_H
#define VELM_KT915P03_SDK_HARVEX_CARDS_MEMORYCARDS_H

#include "reader/CReader.h"

#include <cstdint>

namespace velm::harvex {

class MemoryCardFamily {
public:
    static constexpr int32_t kSle4442MaxRead = 256;
    static constexpr int32_t kSle4428MaxRead = 1024;

    explicit MemoryCardFamily(CReader& reader) : reader_(reader) {}

    int32_t Reset(uint8_t slot, Bytes* atr);
    // area 0: main memory; 1 and 2: the card's two other areas.
    int32_t ReadSle4442(int32_t area, int32_t address, uint8_t* output, int32_t length);
    // area 1: the protection area; anything else: main memory.
    int32_t ReadSle4428(int32_t area, int32_t address, uint8_t* output, int32_t length);

private:
    int32_t Read(uint8_t ins, uint8_t p2, const Bytes& data, uint8_t* output, int32_t length);

    CReader& reader_;
};

}  // namespace velm::harvex

#endif  // VELM_KT915P03_SDK_HARVEX_CARDS_MEMORYCARDS_H
