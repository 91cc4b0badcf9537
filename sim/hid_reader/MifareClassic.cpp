/*
 * Simulates a MIFARE Classic card of 16 sectors with four blocks each. The last block of each
 * sector is a trailer holding key A, four access bytes and key B. Authenticate opens one sector at
 * a time, and Read, Write, Value and Restore then act only on blocks that Reachable accepts.
 * Increment, decrement and restore fill a value register that a later transfer writes into a block
 * and then clears, so every value change takes two frames.
 */
#include "MifareClassic.h"

#include <cstring>

namespace velm::sim::hid {

namespace {
constexpr uint8_t kAtqa[2] = {0x00, 0x04};
constexpr uint8_t kSak = 0x08;
const Bytes kOk = {0x90, 0x00};
const Bytes kDenied = {0x69, 0x82};  // the block's sector is not authenticated
const Bytes kFailed = {0x63, 0x00};  // wrong key, or no value where one is needed
const Bytes kReadOnly = {0x69, 0x86};

bool IsTrailer(int block)
{
    return block % 4 == 3;
}
}  // namespace

MifareClassic::MifareClassic()
{
    // Block 0: serial number, its check byte, SAK, ATQA, the maker's bytes.
    Block zero{};
    std::memcpy(zero.data(), uid_, 4);
    // The check byte is the XOR of the four serial bytes.
    zero[4] = static_cast<uint8_t>(uid_[0] ^ uid_[1] ^ uid_[2] ^ uid_[3]);
    zero[5] = kSak;
    // ATQA is stored low byte first: 04 00.
    zero[6] = kAtqa[1];
    zero[7] = kAtqa[0];
    blocks_[0] = zero;
    for (int sector = 0; sector < 16; ++sector) {
        Block& trailer = blocks_[sector * 4 + 3];
        // Both keys start as six FF bytes; bytes 6 to 9 are then set to the access bytes.
        trailer.fill(0xFF);
        trailer[6] = 0xFF;
        trailer[7] = 0x07;
        trailer[8] = 0x80;
        trailer[9] = 0x69;
    }
    blocks_[5] = ValueBlock(100, 5);
    const char text[] = "VELM SIM MIFARE";
    // Sixteen bytes including the terminator, filling block 4 exactly.
    std::memcpy(blocks_[4].data(), text, sizeof(text));
}

MifareClassic::Block MifareClassic::ValueBlock(int32_t value, uint8_t address)
{
    Block block{};
    uint32_t v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) {
        // Example: 100 gives 64 00 00 00, then 9B FF FF FF, then 64 00 00 00, and for address 5
        // the tail 05 FA 05 FA.
        block[i] = static_cast<uint8_t>(v >> (8 * i));
        block[4 + i] = static_cast<uint8_t>(~v >> (8 * i));
        block[8 + i] = static_cast<uint8_t>(v >> (8 * i));
    }
    block[12] = address;
    block[13] = static_cast<uint8_t>(~address);
    block[14] = address;
    block[15] = static_cast<uint8_t>(~address);
    return block;
}

void MifareClassic::SetKeys(int sector, const Bytes& keyA, const Bytes& keyB)
{
    Block& trailer = blocks_[sector * 4 + 3];
    // Copies six bytes of each key; the access bytes 6 to 9 stay as they are.
    std::memcpy(trailer.data(), keyA.data(), 6);
    std::memcpy(trailer.data() + 10, keyB.data(), 6);
}

Bytes MifareClassic::Atr() const
{
    // The serial number, then ATQA high byte first, then SAK: seven bytes.
    return Bytes{uid_[0], uid_[1], uid_[2], uid_[3], kAtqa[0], kAtqa[1], kSak};
}

std::optional<int32_t> MifareClassic::ValueOf(int block) const
{
    const Block& b = blocks_[block];
    uint32_t v = 0, inverse = 0, again = 0;
    for (int i = 0; i < 4; ++i) {
        v |= static_cast<uint32_t>(b[i]) << (8 * i);
        inverse |= static_cast<uint32_t>(b[4 + i]) << (8 * i);
        again |= static_cast<uint32_t>(b[8 + i]) << (8 * i);
    }
    // Trailers never hold values, and the address bytes 12 to 15 are not checked.
    if (IsTrailer(block) || v != again || v != ~inverse)
        return std::nullopt;
    return static_cast<int32_t>(v);
}

Bytes MifareClassic::Authenticate(int block, uint8_t keyType, const Bytes& key)
{
    // Cleared first, so a failed attempt leaves no sector open.
    authenticated_ = -1;
    if (block < 0 || block >= kBlocks || (keyType != 0x60 && keyType != 0x61) || key.size() != 6)
        return kFailed;
    const Block& trailer = blocks_[(block / 4) * 4 + 3];
    // Key type 60 compares key A at offset 0, and 61 compares key B at offset 10. For block 9 the
    // trailer at block 11 is checked, and success opens sector 2.
    const uint8_t* stored = trailer.data() + (keyType == 0x60 ? 0 : 10);
    if (std::memcmp(stored, key.data(), 6) != 0)
        return kFailed;
    authenticated_ = block / 4;
    return kOk;
}

Bytes MifareClassic::Read(int block) const
{
    if (!Reachable(block))
        return kDenied;
    Block data = blocks_[block];
    if (IsTrailer(block))
        std::memset(data.data(), 0, 6);  // key A never reads back
    return Concat(Bytes(data.begin(), data.end()), kOk);
}

Bytes MifareClassic::Write(int block, const Bytes& data)
{
    if (!Reachable(block))
        return kDenied;
    // Block 0 is read-only. A trailer can be written, which replaces its keys and access bytes.
    if (block == 0 || data.size() != 16)
        return kReadOnly;
    std::memcpy(blocks_[block].data(), data.data(), 16);
    return kOk;
}

Bytes MifareClassic::Value(int block, uint8_t operation, const Bytes& amount)
{
    if (!Reachable(block) || amount.size() != 4)
        return kDenied;
    // Little endian, as in a value block.
    int32_t value =
        static_cast<int32_t>(amount[0] | amount[1] << 8 | amount[2] << 16 | static_cast<uint32_t>(amount[3]) << 24);
    if (operation == 0x02) {  // transfer
        if (!register_ || IsTrailer(block) || block == 0)
            return kFailed;
        // The block gets the register and its own number as the address byte, whatever address it
        // held before. Example: with block 5 holding 100, an increment by 05 00 00 00 sets the
        // register to 105, and a transfer to block 5 then writes 105.
        blocks_[block] = ValueBlock(*register_, static_cast<uint8_t>(block));
        register_.reset();
        return kOk;
    }
    std::optional<int32_t> current = ValueOf(block);
    if (!current || (operation != 0x00 && operation != 0x01))
        return kFailed;
    // The block itself is unchanged until a transfer.
    register_ = operation == 0x01 ? *current + value : *current - value;
    return kOk;
}

Bytes MifareClassic::Restore(int block)
{
    // A block that Reachable refuses, or that holds no valid value, answers 63 00 and leaves the
    // register as it was.
    std::optional<int32_t> current = Reachable(block) ? ValueOf(block) : std::nullopt;
    if (!current)
        return kFailed;
    register_ = current;
    return kOk;
}

Bytes MifareClassic::Answer(const Bytes& f)
{
    if (f.size() < 5)
        return Sw(0x67, 0x00);
    Bytes data(f.begin() + 5, f.end());
    if (data.size() != f[4])
        return Sw(0x67, 0x00);
    switch (f[1]) {
    case 0x88:  // FF 88 block keytype 06 key
        // For authentication the block is in P1 and the key type in P2; the other instructions
        // take the block from P2.
        return Authenticate(f[2], f[3], data);
    case 0xB0:  // FF B0 00 block 10, 16 bytes of nothing
        return Read(f[3]);
    case 0xD6:  // FF D6 00 block 10 data
        return Write(f[3], data);
    case 0xD7:  // FF D7 00 block 05 operation value
        return data.size() == 5 ? Value(f[3], data[0], Bytes(data.begin() + 1, data.end())) : Sw(0x67, 0x00);
    case 0xD8:  // FF D8 00 from 02 03 to: restore, for the transfer that follows
        // The second data byte is not used; the transfer that follows names its own block.
        return data.size() == 2 && data[0] == 0x03 ? Restore(f[3]) : Sw(0x67, 0x00);
    default:
        return Sw(0x6D, 0x00);
    }
}

}  // namespace velm::sim::hid
