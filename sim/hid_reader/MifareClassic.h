// A Mifare Classic 1K card: 16 sectors of four 16-byte blocks, the last
// block of each sector its trailer (key A, access bits, key B). The reader
// authenticates a sector with key A or B; reads, writes and value
// operations reach only the authenticated sector. Value blocks hold a
// 32-bit value, its complement and the value again, then an address byte
// four times; increment, decrement and restore load the card's value
// register, transfer writes it to a block.
#ifndef VELM_SIM_HID_READER_MIFARECLASSIC_H
#define VELM_SIM_HID_READER_MIFARECLASSIC_H

#include "Bytes.h"

#include <array>
#include <optional>

namespace velm::sim::hid {

class MifareClassic {
public:
    static constexpr int kBlocks = 64;
    using Block = std::array<uint8_t, 16>;

    MifareClassic();

    // Serial number, ATQA and SAK: what the reader reports as the card's ATR.
    Bytes Atr() const;
    void Reset()
    {
        authenticated_ = -1;
        register_.reset();
    }

    // A reader frame of instructions 88, B0, D6, D7 or D8: its answer.
    Bytes Answer(const Bytes& frame);

    const Block& BlockAt(int block) const { return blocks_[block]; }
    void SetKeys(int sector, const Bytes& keyA, const Bytes& keyB);
    static Block ValueBlock(int32_t value, uint8_t address);

private:
    Bytes Authenticate(int block, uint8_t keyType, const Bytes& key);
    Bytes Read(int block) const;
    Bytes Write(int block, const Bytes& data);
    Bytes Value(int block, uint8_t operation, const Bytes& amount);
    Bytes Restore(int block);
    bool Reachable(int block) const { return block >= 0 && block < kBlocks && block / 4 == authenticated_; }
    std::optional<int32_t> ValueOf(int block) const;

    std::array<Block, kBlocks> blocks_{};
    uint8_t uid_[4] = {0xA1, 0xB2, 0xC3, 0xD4};
    int authenticated_ = -1;
    std::optional<int32_t> register_;
};

}  // namespace velm::sim::hid

#endif  // VELM_SIM_HID_READER_MIFARECLASSIC_H
