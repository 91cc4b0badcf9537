/*
 * Simulates the security chip's answers to command frames. Answer checks the class byte and
 * dispatches on the instruction: either a numbered sequence of chunks gathered into one message by
 * Chunk, or a key and data in a single frame. Both paths leave one pending result in result_ and
 * hasResult_, which a later fetch frame returns once through Fetch. Chunk state lives across
 * calls, so chunks must come in order with one operation, and any refused chunk drops what was
 * gathered.
 */
#include "SecurityChip.h"

namespace velm::sim::hid {

namespace {
const Bytes kOk = {0x90, 0x00};
const Bytes kBadSequence = {0x6A, 0x86};
const Bytes kWrongLength = {0x67, 0x00};
const Bytes kNothingToFetch = {0x69, 0x85};
constexpr size_t kKeyBytes = 16;
constexpr size_t kMacBytes = 4;
// Key index, and words C, A, B around the data.
constexpr size_t kMessageOverhead = 2 + 12;
}  // namespace

Bytes SecurityChip::Atr() const
{
    return Hex("3B6C00000A544D3037414345534D");
}

void SecurityChip::Reset()
{
    // Clears only the request in progress and any pending result; lastMessage_ and chunkNumbers_
    // keep their history for the control report.
    message_.clear();
    expectedChunks_ = chunksSeen_ = 0;
    hasResult_ = false;
}

Bytes SecurityChip::KeyOfIndex(uint16_t index)
{
    Bytes key(kKeyBytes);
    for (size_t i = 0; i < kKeyBytes; ++i)
        key[i] = static_cast<uint8_t>((index & 0xFF) + i);
    return key;
}

Bytes SecurityChip::Transform(uint8_t operation, const Bytes& key, const Bytes& data)
{
    if (operation == 2) {
        Bytes mac(kMacBytes, 0);
        // Each data byte folds into position i mod 4, so with 6 bytes, bytes 0 and 4 meet in
        // mac[0]; empty data gives four zero bytes. The key needs at least 16 bytes.
        for (size_t i = 0; i < data.size(); ++i)
            mac[i % kMacBytes] = static_cast<uint8_t>(mac[i % kMacBytes] ^ data[i] ^ key[i % kKeyBytes]);
        return mac;
    }
    Bytes out(data.size());
    for (size_t i = 0; i < data.size(); ++i)
        out[i] = static_cast<uint8_t>(data[i] ^ key[i % kKeyBytes] ^ (i & 0xFF));
    return out;
}

Bytes SecurityChip::Chunk(uint8_t operation, uint8_t p2, const Bytes& chunk)
{
    chunkNumbers_.push_back(p2);
    size_t count = p2 >> 4;
    size_t number = p2 & 0x0F;
    bool first = number == 1;
    // P2 0x53 is chunk 3 of 5. A chunk numbered 1 may start over at any time; any later chunk must
    // carry the same count and operation and the next number.
    if (count == 0 || number == 0 || number > count ||
        (!first && (count != expectedChunks_ || number != chunksSeen_ + 1 || operation != operation_))) {
        Reset();
        return kBadSequence;
    }
    if (first) {
        Reset();
        expectedChunks_ = count;
        operation_ = operation;
    }
    // Every chunk but the last is full.
    if ((number < count && chunk.size() != kChunkBytes) || chunk.empty() || chunk.size() > kChunkBytes) {
        Reset();
        return kWrongLength;
    }
    message_.insert(message_.end(), chunk.begin(), chunk.end());
    chunksSeen_ = number;
    if (number < count)
        return kOk;
    lastMessage_ = message_;
    if (message_.size() < kMessageOverhead) {
        Reset();
        return kWrongLength;
    }
    uint16_t index = static_cast<uint16_t>(message_[0] << 8 | message_[1]);
    // The first two bytes are a big-endian key index and the last 12 are dropped, so a 14-byte
    // message leaves empty data.
    Bytes data(message_.begin() + 2, message_.end() - 12);
    result_ = Transform(operation_, KeyOfIndex(index), data);
    hasResult_ = true;
    message_.clear();
    return kOk;
}

Bytes SecurityChip::Fetch(size_t length)
{
    if (!hasResult_)
        return kNothingToFetch;
    // A wrong length keeps the result and names the right one: a 4-byte MAC asked for with L 0x20
    // answers 6C 04.
    if (length != result_.size())
        return Sw(0x6C, static_cast<uint8_t>(result_.size()));
    hasResult_ = false;
    return Concat(result_, kOk);
}

Bytes SecurityChip::Answer(const Bytes& f)
{
    if (f.size() < 5 || f[0] != 0x00)
        return Sw(0x6E, 0x00);
    bool fetch = f.size() == 5 && f[2] == 0x00 && f[3] == 0x10;
    Bytes data(f.begin() + 5, f.end());
    switch (f[1]) {
    case 0x52:
        if (fetch)
            return Fetch(f[4]);
        if (data.size() != f[4] || f[2] > 2)
            return kWrongLength;
        return Chunk(f[2], f[3], data);
    case 0x50:
        // Key-data requests allow only operations 0 and 1, and their result shares result_ with
        // the chunked request, so either fetch frame returns whichever came last.
        if (data.size() != f[4] || data.size() < kKeyBytes || f[2] > 1)
            return kWrongLength;
        result_ =
            Transform(f[2], Bytes(data.begin(), data.begin() + kKeyBytes), Bytes(data.begin() + kKeyBytes, data.end()));
        hasResult_ = true;
        return kOk;
    case 0x51:
        return fetch ? Fetch(f[4]) : kWrongLength;
    default:
        return Sw(0x6D, 0x00);
    }
}

}  // namespace velm::sim::hid
