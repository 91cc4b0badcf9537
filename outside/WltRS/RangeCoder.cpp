/*
 * Binary arithmetic coding over a 32-bit range: each bit narrows the interval by the probability
 * held in a BitModel, and both sides shift out a byte whenever the range drops below 2^24. Encoder
 * and decoder must make the same calls, in the same order, with the same models, because each
 * model adapts the same way on both sides.
 */
#include "RangeCoder.h"

namespace velm::wlt {

namespace {
constexpr int kModelBits = 12;
// Fast adaptation: a photo is coded in a few thousand decisions only.
constexpr int kAdaptShift = 4;
constexpr uint32_t kTop = 1u << 24;
}  // namespace

void RangeEncoder::EncodeBit(BitModel& model, int bit)
{
    uint32_t bound = (range_ >> kModelBits) * model.zeroOdds;
    if (bit == 0) {
        range_ = bound;
        model.zeroOdds += ((1u << kModelBits) - model.zeroOdds) >> kAdaptShift;
    } else {
        low_ += bound;
        range_ -= bound;
        model.zeroOdds -= model.zeroOdds >> kAdaptShift;
    }
    while (range_ < kTop) {
        range_ <<= 8;
        ShiftLow();
    }
}

void RangeEncoder::EncodePlainBits(uint32_t value, int count)
{
    for (int i = count - 1; i >= 0; --i) {
        // Each plain bit halves the range, and a 1 takes the upper half; bits go most significant
        // first.
        range_ >>= 1;
        if ((value >> i) & 1u)
            low_ += range_;
        while (range_ < kTop) {
            range_ <<= 8;
            ShiftLow();
        }
    }
}

// Carries propagate into bytes already produced, so the last byte below
// 0xFF and the run of 0xFF after it are held back until the carry is known.
void RangeEncoder::ShiftLow()
{
    // A byte is settled once low's top byte is below 0xFF, so no later carry can reach it, or once
    // a carry has already arrived in bit 32.
    if (static_cast<uint32_t>(low_) < 0xFF000000u || (low_ >> 32) != 0) {
        uint8_t carry = static_cast<uint8_t>(low_ >> 32);
        uint8_t pending = cache_;
        do {
            out_.push_back(static_cast<uint8_t>(pending + carry));
            pending = 0xFF;
        } while (--cacheSize_ != 0);
        cache_ = static_cast<uint8_t>(low_ >> 24);
    }
    ++cacheSize_;
    low_ = (low_ & 0x00FFFFFFu) << 8;
}

const std::vector<uint8_t>& RangeEncoder::Finish()
{
    for (int i = 0; i < 5; ++i)
        ShiftLow();
    return out_;
}

RangeDecoder::RangeDecoder(const uint8_t* data, size_t size) : data_(data), size_(size)
{
    // Five bytes are read: the first is the encoder's leading cache byte, which shifts out of the
    // 32-bit code.
    for (int i = 0; i < 5; ++i)
        code_ = (code_ << 8) | NextByte();
}

uint8_t RangeDecoder::NextByte()
{
    return position_ < size_ ? data_[position_++] : 0;
}

void RangeDecoder::Normalize()
{
    while (range_ < kTop) {
        range_ <<= 8;
        code_ = (code_ << 8) | NextByte();
    }
}

int RangeDecoder::DecodeBit(BitModel& model)
{
    uint32_t bound = (range_ >> kModelBits) * model.zeroOdds;
    int bit;
    if (code_ < bound) {
        range_ = bound;
        model.zeroOdds += ((1u << kModelBits) - model.zeroOdds) >> kAdaptShift;
        bit = 0;
    } else {
        code_ -= bound;
        range_ -= bound;
        model.zeroOdds -= model.zeroOdds >> kAdaptShift;
        bit = 1;
    }
    Normalize();
    return bit;
}

uint32_t RangeDecoder::DecodePlainBits(int count)
{
    uint32_t value = 0;
    for (int i = 0; i < count; ++i) {
        range_ >>= 1;
        uint32_t bit = code_ >= range_ ? 1u : 0u;
        if (bit != 0)
            code_ -= range_;
        value = (value << 1) | bit;
        Normalize();
    }
    return value;
}

}  // namespace velm::wlt
