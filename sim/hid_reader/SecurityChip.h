// The terminal's security chip (an ESAM of the THM07AC type) in slot 0x10:
//
//   00 52 op P2 Lc chunk    a key-index request in chunks of 250 bytes;
//                           P2: the number of chunks (high four bits) and
//                           this chunk's number from 1 (low four bits).
//                           The last chunk completes the message: key
//                           index (2), data, words C, A and B (4 each).
//   00 52 00 10 L           the result of the request, L bytes
//   00 50 op 00 Lc key data a key-data request: a 16-byte key and data
//   00 51 00 10 L           its result
//
// op 0 encrypts, 1 decrypts, 2 computes a 4-byte MAC. The arithmetic is a
// stand-in, not a cipher: each byte XOR the key's byte and its position
// (so decrypting is encrypting again), and the MAC the data XOR-folded
// into four bytes with the key. Keys of the key indexes: 16 bytes, each
// the index's low byte plus the byte's position.
#ifndef VELM_SIM_HID_READER_SECURITYCHIP_H
#define VELM_SIM_HID_READER_SECURITYCHIP_H

#include "Bytes.h"

namespace velm::sim::hid {

class SecurityChip {
public:
    static constexpr size_t kChunkBytes = 250;

    Bytes Atr() const;
    void Reset();
    Bytes Answer(const Bytes& frame);

    // The last message the chunks completed.
    const Bytes& LastMessage() const { return lastMessage_; }
    // The chunks' parameter 2, as they came.
    const std::vector<uint8_t>& ChunkNumbers() const { return chunkNumbers_; }

    static Bytes KeyOfIndex(uint16_t index);
    static Bytes Transform(uint8_t operation, const Bytes& key, const Bytes& data);

private:
    Bytes Chunk(uint8_t operation, uint8_t p2, const Bytes& chunk);
    Bytes Fetch(size_t length);

    Bytes message_;
    uint8_t operation_ = 0;
    size_t expectedChunks_ = 0;
    size_t chunksSeen_ = 0;
    Bytes result_;
    bool hasResult_ = false;
    Bytes lastMessage_;
    std::vector<uint8_t> chunkNumbers_;
};

}  // namespace velm::sim::hid

#endif  // VELM_SIM_HID_READER_SECURITYCHIP_H
