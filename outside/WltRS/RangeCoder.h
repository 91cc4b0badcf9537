// Adaptive binary range coder: the entropy stage of the photo codec. A
// 1024-byte photo leaves about three bytes per 8x8 block, which only an
// arithmetic coder with adaptive contexts reaches.
#ifndef VELM_OUTSIDE_WLTRS_RANGECODER_H
#define VELM_OUTSIDE_WLTRS_RANGECODER_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace velm::wlt {

// Probability that the next bit is 0, in 1/4096 units; adapts after each bit.
struct BitModel {
    uint16_t zeroOdds = 2048;
};

class RangeEncoder {
public:
    void EncodeBit(BitModel& model, int bit);
    // Bits of even odds, for signs and the low bits of large numbers.
    void EncodePlainBits(uint32_t value, int count);
    // Writes out what is still held; the result is complete afterwards.
    const std::vector<uint8_t>& Finish();

private:
    void ShiftLow();

    uint64_t low_ = 0;
    uint32_t range_ = 0xFFFFFFFFu;
    uint8_t cache_ = 0;
    uint64_t cacheSize_ = 1;
    std::vector<uint8_t> out_;
};

// Reads past the end as zero bytes, so a cut or forged stream decodes to
// something (checked by the caller) instead of running off the buffer.
class RangeDecoder {
public:
    RangeDecoder(const uint8_t* data, size_t size);
    int DecodeBit(BitModel& model);
    uint32_t DecodePlainBits(int count);

private:
    uint8_t NextByte();
    void Normalize();

    const uint8_t* data_;
    size_t size_;
    size_t position_ = 0;
    uint32_t range_ = 0xFFFFFFFFu;
    uint32_t code_ = 0;
};

}  // namespace velm::wlt

#endif  // VELM_OUTSIDE_WLTRS_RANGECODER_H
