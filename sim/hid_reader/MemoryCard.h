// SLE4442 and SLE4428 memory cards, as the reader's memory-card frames
// reach them (instruction 30 for the 4442, 31 for the 4428; P1 the
// operation):
//
//   SLE4442  FF 30 01 00 02 addr len   read main memory (len 0: 256)
//            FF 30 01 01 00            read the protection bits (4 bytes)
//            FF 30 01 02 00            read the security memory: error
//                                      counter, PSC (zeros until presented)
//            FF 30 02 addr Lc data     write main memory (PSC presented,
//                                      bytes 0 to 31 only where unprotected)
//            FF 30 03 00 03 psc        present the PSC: 3 tries
//            FF 30 04 addr Lc data     protect bytes 0 to 31 holding data
//            FF 30 05 00 03 psc        change the PSC
//   SLE4428  FF 31 01 P2 04 aH aL lH lL  read (P2 1: a protection byte per
//                                        address, 01 protected)
//            FF 31 02 00 Lc aH aL data   write
//            FF 31 03 00 02 psc          present the PSC: 8 tries
//            FF 31 04 00 Lc aH aL data   write and protect
//            FF 31 05 00 02 psc          change the PSC
//
// A PSC presented wrongly uses a try (63 Cx, x the tries left); none left
// locks the card (69 83), a right one gives them all back.
#ifndef VELM_SIM_HID_READER_MEMORYCARD_H
#define VELM_SIM_HID_READER_MEMORYCARD_H

#include "Bytes.h"

#include <vector>

namespace velm::sim::hid {

class MemoryCard {
public:
    enum class Kind { kSle4442, kSle4428 };

    explicit MemoryCard(Kind kind);

    Kind Type() const { return kind_; }
    uint8_t Instruction() const { return kind_ == Kind::kSle4442 ? 0x30 : 0x31; }
    Bytes Atr() const;
    void Reset() { presented_ = false; }
    Bytes Answer(const Bytes& frame);

    int TriesLeft() const { return tries_; }
    bool IsProtected(size_t address) const { return address < protected_.size() && protected_[address]; }
    const Bytes& Memory() const { return memory_; }

private:
    Bytes Read4442(uint8_t p2, const Bytes& data);
    Bytes Read4428(uint8_t p2, const Bytes& data);
    Bytes Present(const Bytes& psc);
    Bytes Write(size_t address, const Bytes& data, bool protect);
    size_t MaxTries() const { return kind_ == Kind::kSle4442 ? 3 : 8; }

    Kind kind_;
    Bytes memory_;
    std::vector<bool> protected_;
    Bytes psc_;
    int tries_;
    bool presented_ = false;
};

}  // namespace velm::sim::hid

#endif  // VELM_SIM_HID_READER_MEMORYCARD_H
