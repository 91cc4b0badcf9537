// Fixed-size feature records: what a sensor library stores and hands out.
#include "Minutiae.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace velm::finger {
namespace {

constexpr uint8_t kVersion = 1;
// Offset of the CRC field, the four bytes Crc32 skips.
constexpr size_t kCrcAt = 12;
constexpr size_t kMaxCount = 255;
constexpr float kTurn = 6.28318530718f;

// CRC-32 (as zlib's) of the whole record but the field that holds it.
uint32_t Crc32(const uint8_t* record, size_t size)
{
    // Lookup table for the byte-at-a-time algorithm, built once on the first call.
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    uint32_t crc = 0xFFFFFFFFu;
    // Skipping the CRC bytes lets one function serve Encode, where they are still zero, and
    // Decode, where they hold the stored value.
    for (size_t i = 0; i < size; ++i)
        if (i < kCrcAt || i >= kCrcAt + 4)
            crc = table[(crc ^ record[i]) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

// Little-endian writes and reads, whatever the host byte order.
void Put16(uint8_t* p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void Put32(uint8_t* p, uint32_t v)
{
    Put16(p, uint16_t(v));
    Put16(p + 2, uint16_t(v >> 16));
}
uint16_t Get16(const uint8_t* p)
{
    return uint16_t(p[0] | p[1] << 8);
}
uint32_t Get32(const uint8_t* p)
{
    return Get16(p) | uint32_t(Get16(p + 2)) << 16;
}

}  // namespace

std::vector<uint8_t> Encode(const Features& f, size_t recordBytes, uint32_t magic)
{
    if (recordBytes < kRecordHeaderBytes)
        return {};
    std::vector<uint8_t> out(recordBytes, 0);
    std::vector<Minutia> ms = f.minutiae;
    // Sorting a copy means the minutiae dropped for lack of room are the lowest quality; the
    // stable sort keeps the given order among equal quality.
    std::stable_sort(ms.begin(), ms.end(), [](const Minutia& a, const Minutia& b) { return a.quality > b.quality; });
    // Example: a 400-byte record has room for (400 - 16) / 6 = 64 minutiae.
    const size_t count = std::min({ms.size(), (recordBytes - kRecordHeaderBytes) / kRecordMinutiaBytes, kMaxCount});
    Put32(&out[0], magic);
    out[4] = kVersion;
    out[5] = uint8_t(count);
    Put16(&out[6], f.width);
    Put16(&out[8], f.height);
    out[10] = f.quality;
    for (size_t i = 0; i < count; ++i) {
        const Minutia& m = ms[i];
        uint8_t* p = &out[kRecordHeaderBytes + i * kRecordMinutiaBytes];
        // Negative coordinates are written as 0.
        Put16(p, uint16_t(std::clamp<int>(m.x, 0, 0xFFFF)));
        Put16(p + 2, uint16_t(std::clamp<int>(m.y, 0, 0xFFFF)));
        // The double fmod maps any angle, negative ones too, into [0, 2 pi). Rounding to 256 steps
        // can give 256 for an angle just under a full turn, which the mask wraps to 0.
        const float turns = std::fmod(std::fmod(m.angle, kTurn) + kTurn, kTurn) / kTurn;
        p[4] = uint8_t(int(std::lround(turns * 256)) & 0xFF);
        // Quality is capped at 100 so it fits in seven bits beside the kind bit.
        p[5] = uint8_t(std::min<int>(m.quality, 100) | (m.kind == kBifurcation ? 0x80 : 0));
    }
    // The CRC is written last, over the whole record including the zero padding, with its own
    // field skipped.
    Put32(&out[kCrcAt], Crc32(out.data(), recordBytes));
    return out;
}

std::optional<Features> Decode(const uint8_t* record, size_t size, uint32_t magic)
{
    if (!record || size < kRecordHeaderBytes)
        return std::nullopt;
    if (Get32(record) != magic || record[4] != kVersion)
        return std::nullopt;
    // Checked before the CRC and before any minutia is read, so a count larger than the record
    // never reads past size.
    const size_t count = record[5];
    if (kRecordHeaderBytes + count * kRecordMinutiaBytes > size)
        return std::nullopt;
    // The CRC covers all size bytes, so a record passed with extra or missing trailing bytes fails
    // here.
    if (Get32(record + kCrcAt) != Crc32(record, size))
        return std::nullopt;
    Features f;
    f.width = Get16(record + 6);
    f.height = Get16(record + 8);
    f.quality = record[10];
    if (f.quality > 100)
        return std::nullopt;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* p = record + kRecordHeaderBytes + i * kRecordMinutiaBytes;
        Minutia m;
        const uint16_t x = Get16(p), y = Get16(p + 2);
        // A single out-of-range minutia rejects the whole record.
        if (x >= f.width || y >= f.height || (p[5] & 0x7F) > 100)
            return std::nullopt;
        m.x = int16_t(x);
        m.y = int16_t(y);
        // Angles come back in 256ths of a turn, so 255 is about 6.26 radians.
        m.angle = p[4] * kTurn / 256;
        m.kind = (p[5] & 0x80) ? kBifurcation : kEnding;
        m.quality = p[5] & 0x7F;
        f.minutiae.push_back(m);
    }
    return f;
}

}  // namespace velm::finger
