/*
 * Simulates SLE4442 and SLE4428 memory. Answer checks a frame's length byte and then dispatches on
 * P1 to the read, write, present and change-PSC handlers. These handlers share the memory, the
 * protection flags, the PSC, the try counter and the presented flag. Writes and PSC changes need a
 * PSC presented since the last Reset, and a refused write leaves memory unchanged.
 */
#include "MemoryCard.h"

#include <algorithm>

namespace velm::sim::hid {

namespace {
const Bytes kOk = {0x90, 0x00};
const Bytes kLocked = {0x69, 0x83};
const Bytes kNotPresented = {0x69, 0x82};
const Bytes kWrongLength = {0x67, 0x00};
const Bytes kOutOfRange = {0x6B, 0x00};
const Bytes kProtected = {0x69, 0x85};
constexpr size_t kProtectableBytes4442 = 32;
}  // namespace

MemoryCard::MemoryCard(Kind kind) : kind_(kind)
{
    bool small = kind == Kind::kSle4442;
    // 256 bytes for the 4442 and 1024 for the 4428, all set to FF.
    memory_.assign(small ? 256 : 1024, 0xFF);
    // The cards' own header in the first bytes, protected as issued.
    const Bytes header = small ? Bytes{0xA2, 0x13, 0x10, 0x91, 0xFF, 0xFF, 0x81, 0x15}
                               : Bytes{0x92, 0x23, 0x10, 0x91, 0x01, 0x02, 0x03, 0x04};
    std::copy(header.begin(), header.end(), memory_.begin());
    const char text[] = "VELM SIM MEMORY CARD";
    // The text without its terminator: 20 bytes at address 32.
    std::copy(text, text + sizeof(text) - 1, memory_.begin() + 32);
    // The 4442 can protect only its first 32 bytes, while the 4428 keeps a flag for every address.
    // On both cards the 8 header bytes start protected.
    protected_.assign(small ? kProtectableBytes4442 : memory_.size(), false);
    for (size_t i = 0; i < header.size(); ++i)
        protected_[i] = true;
    psc_ = small ? Bytes{0xFF, 0xFF, 0xFF} : Bytes{0xFF, 0xFF};
    tries_ = static_cast<int>(MaxTries());
}

Bytes MemoryCard::Atr() const
{
    // The first four header bytes, so a fresh 4442 gives A2 13 10 91.
    return Bytes(memory_.begin(), memory_.begin() + 4);
}

Bytes MemoryCard::Present(const Bytes& psc)
{
    // A locked card refuses even the right PSC.
    if (tries_ == 0)
        return kLocked;
    // A PSC of the wrong length uses no try.
    if (psc.size() != psc_.size())
        return kWrongLength;
    if (psc == psc_) {
        tries_ = static_cast<int>(MaxTries());
        presented_ = true;
        return kOk;
    }
    presented_ = false;
    --tries_;
    // 4442 example: the first wrong PSC leaves 2 tries and answers 63 C2; the third wrong one
    // answers 69 83.
    return tries_ == 0 ? kLocked : Sw(0x63, static_cast<uint8_t>(0xC0 | tries_));
}

Bytes MemoryCard::Write(size_t address, const Bytes& data, bool protect)
{
    if (!presented_)
        return kNotPresented;
    if (data.empty() || address + data.size() > memory_.size())
        return kOutOfRange;
    // All bytes are checked before any is written, so a refused write changes nothing. A protected
    // byte accepts only the value it already holds.
    for (size_t i = 0; i < data.size(); ++i) {
        size_t at = address + i;
        if (IsProtected(at) && memory_[at] != data[i])
            return kProtected;
        if (protect && kind_ == Kind::kSle4442 && at >= kProtectableBytes4442)
            return kOutOfRange;
    }
    for (size_t i = 0; i < data.size(); ++i) {
        memory_[address + i] = data[i];
        if (protect)
            protected_[address + i] = true;
    }
    return kOk;
}

Bytes MemoryCard::Read4442(uint8_t p2, const Bytes& data)
{
    if (p2 == 0x00) {
        if (data.size() != 2)
            return kWrongLength;
        // Length 0 means 256, which only address 0 allows: address 10 with length 0 gives 6B 00.
        size_t count = data[1] == 0 ? 256 : data[1];
        if (data[0] + count > memory_.size())
            return kOutOfRange;
        return Concat(Bytes(memory_.begin() + data[0], memory_.begin() + data[0] + static_cast<long>(count)), kOk);
    }
    if (p2 == 0x01) {  // one bit a byte, 1 while it may still be written
        Bytes bits(4, 0);
        // Bit i%8 of byte i/8. A fresh card, with bytes 0 to 7 protected, reads 00 FF FF FF.
        for (size_t i = 0; i < kProtectableBytes4442; ++i) {
            if (!protected_[i])
                bits[i / 8] = static_cast<uint8_t>(bits[i / 8] | (1 << (i % 8)));
        }
        return Concat(bits, kOk);
    }
    if (p2 == 0x02) {
        // The counter has one bit for each try left: 3 tries give 07, 1 gives 01, none gives 00.
        uint8_t counter = static_cast<uint8_t>((1 << tries_) - 1);
        Bytes security{counter};
        for (uint8_t b : psc_)
            security.push_back(presented_ ? b : 0x00);
        return Concat(security, kOk);
    }
    return Sw(0x6A, 0x86);
}

Bytes MemoryCard::Read4428(uint8_t p2, const Bytes& data)
{
    if (data.size() != 4)
        return kWrongLength;
    size_t address = static_cast<size_t>(data[0]) << 8 | data[1];
    size_t count = static_cast<size_t>(data[2]) << 8 | data[3];
    if (address + count > memory_.size())
        return kOutOfRange;
    Bytes out;
    for (size_t i = address; i < address + count; ++i)
        out.push_back(p2 == 0x01 ? (protected_[i] ? 0x01 : 0x00) : memory_[i]);
    return Concat(out, kOk);
}

Bytes MemoryCard::Answer(const Bytes& f)
{
    // Lc in byte 4 must equal the number of data bytes that follow.
    if (f.size() < 5 || f.size() != 5u + f[4])
        return kWrongLength;
    Bytes data(f.begin() + 5, f.end());
    const bool small = kind_ == Kind::kSle4442;
    switch (f[2]) {
    case 0x01:
        return small ? Read4442(f[3], data) : Read4428(f[3], data);
    case 0x03:
        return Present(data);
    case 0x05:
        if (!presented_)
            return kNotPresented;
        if (data.size() != psc_.size())
            return kWrongLength;
        psc_ = data;
        return kOk;
    case 0x02:
    case 0x04: {
        const bool protect = f[2] == 0x04;
        if (small)
            return Write(f[3], data, protect);
        if (data.size() < 3)
            return kWrongLength;
        size_t address = static_cast<size_t>(data[0]) << 8 | data[1];
        return Write(address, Bytes(data.begin() + 2, data.end()), protect);
    }
    default:
        return Sw(0x6D, 0x00);
    }
}

}  // namespace velm::sim::hid
