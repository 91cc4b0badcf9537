/*
 * Compresses a 102 x 126 BGR photo into a fixed-size record and back. Encoding converts pixels to
 * one luma plane and two half-resolution chroma planes, then cuts each into 8x8 blocks. Each block
 * is transformed, quantised by scaled tables and range-coded with adaptive bit models. A search
 * over the quantiser picks the finest one whose payload fits. The record holds a six-byte header
 * (marker, version, quantiser, little-endian payload length), then the payload, zero padding and a
 * trailing CRC-32. Decoding checks the record, then walks the planes and models in the same order.
 */
#include "PhotoCodec.h"

#include "BlockTransform.h"
#include "RangeCoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace velm::wlt {

namespace {
constexpr size_t kHeaderSize = 6;
constexpr size_t kCheckOffset = kCodedSize - 4;
// The bytes between the six-byte header and the four CRC bytes at the end.
constexpr size_t kPayloadRoom = kCheckOffset - kHeaderSize;
constexpr uint8_t kVersion = 1;
constexpr int kLumaWidth = 104;   // 102 rounded up to whole blocks
constexpr int kLumaHeight = 128;  // 126 rounded up to whole blocks
constexpr int kChromaWidth = 56;  // 52 rounded up to whole blocks
constexpr int kChromaHeight = 64;
constexpr int kHalfWidth = kLumaWidth / 2;
constexpr int kMaxClass = 15;  // magnitudes below 2^16, more than any block holds
constexpr int kDcLimit = 1 << 20;

// ITU T.81 Annex K tables, row-major.
constexpr std::array<uint8_t, 64> kLumaTable = {16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
                                                14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
                                                18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
                                                49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
constexpr std::array<uint8_t, 64> kChromaTable = {17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99,
                                                  24, 26, 56, 99, 99, 99, 99, 99, 47, 66, 99, 99, 99, 99, 99, 99,
                                                  99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
                                                  99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};

// Adaptive contexts for one kind of component. Blue and red share one set, so the encoder and
// decoder must visit the planes in the same order for the models to evolve alike.
struct ComponentModels {
    BitModel dcZero;
    BitModel dcSign;
    std::array<BitModel, kMaxClass + 1> dcClass;
    BitModel hasAc;
    std::array<BitModel, 64> significant;
    std::array<BitModel, 64> last;
    std::array<BitModel, 16> greaterThanOne;
    std::array<BitModel, kMaxClass + 1> levelClass;
};

struct Planes {
    Plane luma{kLumaWidth, kLumaHeight};
    Plane blue{kChromaWidth, kChromaHeight};
    Plane red{kChromaWidth, kChromaHeight};
};

using Steps = std::array<int, 64>;  // quantiser step by scan position

// Steps are kept in scan order: entry k scales the table value at block position kZigZag[k] by
// quantiser/32, rounds it, and is never below 1. For example, a table value of 16 gives 1 at
// quantiser 1 (lround(0.5)), 16 at 32 and 128 at 255.
Steps StepsFor(const std::array<uint8_t, 64>& table, int quantiser)
{
    Steps steps{};
    for (int k = 0; k < 64; ++k)
        steps[k] = std::max(1, static_cast<int>(std::lround(table[kZigZag[k]] * quantiser / 32.0)));
    return steps;
}

// For example, 0 gives class 0, 1 and 2 give class 1, and 3 to 6 give class 2.
int ClassOf(uint32_t value)  // floor(log2(value + 1))
{
    int bits = 0;
    for (uint32_t n = value + 1; n > 1; n >>= 1)
        ++bits;
    return bits;
}

// Adaptive Exp-Golomb: the class in unary with one context per step, the
// bits below the leading one as plain bits.
void EncodeUnsigned(RangeEncoder& coder, std::array<BitModel, kMaxClass + 1>& models, uint32_t value)
{
    // For example, value 5 has class 2: it sends ones on models[0] and models[1], a zero on
    // models[2], then 5+1-4 = 2 in two plain bits. At class 15 no closing zero is sent, because
    // the decoder stops there unprompted.
    int cls = std::min(ClassOf(value), kMaxClass);
    for (int i = 0; i < cls; ++i)
        coder.EncodeBit(models[i], 1);
    if (cls < kMaxClass)
        coder.EncodeBit(models[cls], 0);
    coder.EncodePlainBits(value + 1 - (1u << cls), cls);
}

uint32_t DecodeUnsigned(RangeDecoder& coder, std::array<BitModel, kMaxClass + 1>& models)
{
    int cls = 0;
    while (cls < kMaxClass && coder.DecodeBit(models[cls]) == 1)
        ++cls;
    // Mirrors the encoder: 2 ones and a zero give (1<<2)-1 = 3, plus the plain bits 2, which makes
    // 5.
    return (1u << cls) - 1 + coder.DecodePlainBits(cls);
}

// Index 0 (the DC) is never examined, so a result of 0 means the block has no nonzero AC level.
int LastNonZero(const std::array<int, 64>& levels)
{
    for (int k = 63; k > 0; --k)
        if (levels[k] != 0)
            return k;
    return 0;
}

void EncodeBlock(RangeEncoder& coder, ComponentModels& m, const std::array<int, 64>& levels, int dcDiff)
{
    // The DC difference is sent as a zero flag, then a sign and magnitude-1. For example, -3 sends
    // 0, then 1, then EncodeUnsigned(2).
    coder.EncodeBit(m.dcZero, dcDiff == 0);
    if (dcDiff != 0) {
        coder.EncodeBit(m.dcSign, dcDiff < 0);
        EncodeUnsigned(coder, m.dcClass, static_cast<uint32_t>(std::abs(dcDiff)) - 1);
    }
    int last = LastNonZero(levels);
    coder.EncodeBit(m.hasAc, last > 0);
    // Position 63 sends neither a significance flag nor a last flag. It is reached only when it is
    // the last nonzero level, so the decoder infers both. The greater-than-one contexts are shared
    // from position 15 onward.
    for (int k = 1; k <= last; ++k) {
        int level = levels[k];
        if (k < 63)
            coder.EncodeBit(m.significant[k], level != 0);
        if (level == 0)
            continue;
        if (k < 63)
            coder.EncodeBit(m.last[k], k == last);
        uint32_t magnitude = static_cast<uint32_t>(std::abs(level));
        coder.EncodeBit(m.greaterThanOne[std::min(k, 15)], magnitude > 1);
        if (magnitude > 1)
            EncodeUnsigned(coder, m.levelClass, magnitude - 2);
        coder.EncodePlainBits(level < 0 ? 1 : 0, 1);
    }
}

// Returns the DC difference; levels[1..63] are filled.
int DecodeBlock(RangeDecoder& coder, ComponentModels& m, std::array<int, 64>* levels)
{
    // levels[0] stays zero; the caller replaces it with the running DC.
    levels->fill(0);
    int dcDiff = 0;
    if (coder.DecodeBit(m.dcZero) == 0) {
        bool negative = coder.DecodeBit(m.dcSign) == 1;
        int magnitude = static_cast<int>(DecodeUnsigned(coder, m.dcClass)) + 1;
        dcDiff = negative ? -magnitude : magnitude;
    }
    if (coder.DecodeBit(m.hasAc) == 0)
        return dcDiff;
    for (int k = 1; k < 64; ++k) {
        bool significant = k == 63 || coder.DecodeBit(m.significant[k]) == 1;
        if (!significant)
            continue;
        bool last = k == 63 || coder.DecodeBit(m.last[k]) == 1;
        int magnitude = 1;
        if (coder.DecodeBit(m.greaterThanOne[std::min(k, 15)]) == 1)
            magnitude = static_cast<int>(DecodeUnsigned(coder, m.levelClass)) + 2;
        (*levels)[k] = coder.DecodePlainBits(1) != 0 ? -magnitude : magnitude;
        if (last)
            break;
    }
    return dcDiff;
}

struct RgbToYcc {
    float y, cb, cr;
};

// Standard full-range YCbCr weights. Luma has 128 subtracted, so all three planes are centred on
// zero, as Plane expects.
RgbToYcc ToYcc(const uint8_t* bgr)
{
    float b = bgr[0], g = bgr[1], r = bgr[2];
    return {0.299f * r + 0.587f * g + 0.114f * b - 128.0f, -0.168736f * r - 0.331264f * g + 0.5f * b,
            0.5f * r - 0.418688f * g - 0.081312f * b};
}

// Pixels beyond the photo repeat its last row and column, so the padding
// costs no bits and leaves no edge in the blocks that hold it.
Planes PlanesFromDib(const uint8_t* dib)
{
    Planes planes;
    Plane fullBlue(kLumaWidth, kLumaHeight), fullRed(kLumaWidth, kLumaHeight);
    for (int y = 0; y < kLumaHeight; ++y)
        for (int x = 0; x < kLumaWidth; ++x) {
            int sx = std::min(x, kPhotoWidth - 1), sy = std::min(y, kPhotoHeight - 1);
            RgbToYcc ycc = ToYcc(dib + sy * kDibStride + sx * 3);
            planes.luma.At(x, y) = ycc.y;
            fullBlue.At(x, y) = ycc.cb;
            fullRed.At(x, y) = ycc.cr;
        }
    for (int y = 0; y < kChromaHeight; ++y)
        for (int x = 0; x < kChromaWidth; ++x) {
            // Each chroma sample averages a 2x2 square of full-resolution values. x is capped at
            // 51, so chroma columns 52..55 repeat column 51. sy reaches at most 127, inside the
            // 128-row planes.
            int sx = std::min(x, kHalfWidth - 1) * 2, sy = y * 2;
            auto average = [&](const Plane& p) {
                return (p.At(sx, sy) + p.At(sx + 1, sy) + p.At(sx, sy + 1) + p.At(sx + 1, sy + 1)) / 4;
            };
            planes.blue.At(x, y) = average(fullBlue);
            planes.red.At(x, y) = average(fullRed);
        }
    return planes;
}

uint8_t ClampByte(float value)
{
    return static_cast<uint8_t>(std::clamp(std::lround(value), 0L, 255L));
}

// Chroma is sampled between its four neighbours (bilinear), which hides
// the 2x2 steps that plain repetition would show on skin and hair edges.
float SampleHalf(const Plane& plane, int x, int y)
{
    // Maps pixel centres onto the half grid. For example, x=5 gives 2.25, so columns 2 and 3 are
    // weighted 0.75 and 0.25; x=0 gives -0.25, which is clamped to column 0.
    float fx = std::clamp((x + 0.5f) / 2 - 0.5f, 0.0f, float(kHalfWidth - 1));
    float fy = std::clamp((y + 0.5f) / 2 - 0.5f, 0.0f, float(kChromaHeight - 1));
    int x0 = static_cast<int>(fx), y0 = static_cast<int>(fy);
    int x1 = std::min(x0 + 1, kHalfWidth - 1), y1 = std::min(y0 + 1, kChromaHeight - 1);
    float ax = fx - x0, ay = fy - y0;
    float top = plane.At(x0, y0) * (1 - ax) + plane.At(x1, y0) * ax;
    float bottom = plane.At(x0, y1) * (1 - ax) + plane.At(x1, y1) * ax;
    return top * (1 - ay) + bottom * ay;
}

void DibFromPlanes(const Planes& planes, std::vector<uint8_t>* dib)
{
    // Bytes beyond the 102 pixels of each row stay zero.
    dib->assign(kDibSize, 0);
    for (int y = 0; y < kPhotoHeight; ++y)
        for (int x = 0; x < kPhotoWidth; ++x) {
            float luma = planes.luma.At(x, y) + 128.0f;
            float cb = SampleHalf(planes.blue, x, y), cr = SampleHalf(planes.red, x, y);
            uint8_t* pixel = dib->data() + y * kDibStride + x * 3;
            // The inverse of ToYcc, with luma moved back up by 128 and each channel rounded and
            // clamped to a byte.
            pixel[0] = ClampByte(luma + 1.772f * cb);
            pixel[1] = ClampByte(luma - 0.344136f * cb - 0.714136f * cr);
            pixel[2] = ClampByte(luma + 1.402f * cr);
        }
}

struct PlaneJob {
    Plane* plane;
    const Steps* steps;
    ComponentModels* models;
};

std::vector<uint8_t> EncodePayload(const Planes& source, int quantiser)
{
    Planes planes = source;
    Steps lumaSteps = StepsFor(kLumaTable, quantiser), chromaSteps = StepsFor(kChromaTable, quantiser);
    ComponentModels lumaModels, chromaModels;
    RangeEncoder coder;
    for (PlaneJob job :
         {PlaneJob{&planes.luma, &lumaSteps, &lumaModels}, PlaneJob{&planes.blue, &chromaSteps, &chromaModels},
          PlaneJob{&planes.red, &chromaSteps, &chromaModels}}) {
        // DC levels are coded as the difference from the previous block in raster order, starting
        // from 0 for each plane. For example, DC levels 10 then 12 send 10 then 2.
        int previousDc = 0;
        for (int by = 0; by < job.plane->height / 8; ++by)
            for (int bx = 0; bx < job.plane->width / 8; ++bx) {
                Block samples, coefficients;
                job.plane->ReadBlock(bx, by, &samples);
                ForwardDct(samples, &coefficients);
                std::array<int, 64> levels{};
                for (int k = 0; k < 64; ++k)
                    levels[k] = static_cast<int>(std::lround(coefficients[kZigZag[k]] / (*job.steps)[k]));
                EncodeBlock(coder, *job.models, levels, levels[0] - previousDc);
                previousDc = levels[0];
            }
    }
    // Blue and red share the chroma models, so each plane's blocks continue the contexts the
    // previous plane left.
    return coder.Finish();
}

void WriteLittleEndian(uint8_t* out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t ReadLittleEndian(const uint8_t* in, int bytes)
{
    uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = (value << 8) | in[i];
    return value;
}
}  // namespace

bool EncodePhoto(const uint8_t* dib, CodedPhoto* coded)
{
    Planes planes = PlanesFromDib(dib);
    // The payload shrinks as the quantiser grows (almost always strictly),
    // so a bisection finds the finest fitting one in eight encodings; the
    // final encoding is checked again in case the size was not monotonic.
    int low = 1, high = 255;
    // The coarsest quantiser is tried first; if even that payload does not fit, there is no
    // encoding.
    std::vector<uint8_t> payload = EncodePayload(planes, high);
    if (payload.size() > kPayloadRoom)
        return false;
    while (low < high) {
        int middle = (low + high) / 2;
        if (EncodePayload(planes, middle).size() <= kPayloadRoom)
            high = middle;
        else
            low = middle + 1;
    }
    // Since 255 was shown to fit, this loop ends by 255 at the latest, so high always fits the
    // quantiser byte.
    for (; high <= 255; ++high) {
        payload = EncodePayload(planes, high);
        if (payload.size() <= kPayloadRoom)
            break;
    }
    // Zeroing makes the padding between the payload and the CRC fixed, and the CRC covers it.
    coded->fill(0);
    (*coded)[0] = 'V';
    (*coded)[1] = 'W';
    (*coded)[2] = kVersion;
    (*coded)[3] = static_cast<uint8_t>(high);
    WriteLittleEndian(coded->data() + 4, static_cast<uint32_t>(payload.size()), 2);
    std::memcpy(coded->data() + kHeaderSize, payload.data(), payload.size());
    WriteLittleEndian(coded->data() + kCheckOffset, Crc32(coded->data(), kCheckOffset), 4);
    return true;
}

void DecodePayload(const uint8_t* payload, size_t size, int quantiser, std::vector<uint8_t>* dib)
{
    // The quantiser is clamped to 1..255 for direct callers; DecodePhoto has already rejected 0.
    quantiser = std::clamp(quantiser, 1, 255);
    Planes planes;
    Steps lumaSteps = StepsFor(kLumaTable, quantiser), chromaSteps = StepsFor(kChromaTable, quantiser);
    ComponentModels lumaModels, chromaModels;
    RangeDecoder coder(payload, size);
    for (PlaneJob job :
         {PlaneJob{&planes.luma, &lumaSteps, &lumaModels}, PlaneJob{&planes.blue, &chromaSteps, &chromaModels},
          PlaneJob{&planes.red, &chromaSteps, &chromaModels}}) {
        int dc = 0;
        for (int by = 0; by < job.plane->height / 8; ++by)
            for (int bx = 0; bx < job.plane->width / 8; ++bx) {
                std::array<int, 64> levels{};
                // Forged streams may push the running DC anywhere; the clamp
                // keeps the arithmetic far from overflow.
                dc = std::clamp(dc + DecodeBlock(coder, *job.models, &levels), -kDcLimit, kDcLimit);
                // The running DC sum is the actual DC level, the inverse of the encoder's
                // differencing.
                levels[0] = dc;
                Block coefficients{}, samples;
                for (int k = 0; k < 64; ++k)
                    coefficients[kZigZag[k]] = static_cast<float>(levels[k]) * (*job.steps)[k];
                InverseDct(coefficients, &samples);
                for (float& sample : samples)
                    sample = std::clamp(sample, -128.0f, 127.0f);
                job.plane->WriteBlock(bx, by, samples);
            }
    }
    DibFromPlanes(planes, dib);
}

DecodeResult DecodePhoto(const uint8_t* coded, size_t size, std::vector<uint8_t>* dib)
{
    // The cheap size and marker checks run before the CRC. The length is validated only after the
    // CRC matches, so it cannot point past the payload room.
    if (coded == nullptr || size != kCodedSize)
        return DecodeResult::kWrongSize;
    if (coded[0] != 'V' || coded[1] != 'W' || coded[2] != kVersion)
        return DecodeResult::kBadMagic;
    if (ReadLittleEndian(coded + kCheckOffset, 4) != Crc32(coded, kCheckOffset))
        return DecodeResult::kBadCheck;
    int quantiser = coded[3];
    size_t length = ReadLittleEndian(coded + 4, 2);
    if (quantiser == 0 || length > kPayloadRoom)
        return DecodeResult::kBadPayload;
    DecodePayload(coded + kHeaderSize, length, quantiser, dib);
    return DecodeResult::kOk;
}

// A 14-byte file header plus a 40-byte info header put the pixels at offset 54. Fields not
// written, such as compression, stay zero.
std::vector<uint8_t> BmpFileFromDib(const uint8_t* dib)
{
    std::vector<uint8_t> file(kBmpFileSize, 0);
    uint8_t* header = file.data();
    header[0] = 'B';
    header[1] = 'M';
    WriteLittleEndian(header + 2, kBmpFileSize, 4);
    WriteLittleEndian(header + 10, 54, 4);  // pixel data offset
    WriteLittleEndian(header + 14, 40, 4);  // BITMAPINFOHEADER
    WriteLittleEndian(header + 18, kPhotoWidth, 4);
    WriteLittleEndian(header + 22, kPhotoHeight, 4);  // positive: bottom row first
    WriteLittleEndian(header + 26, 1, 2);             // planes
    WriteLittleEndian(header + 28, 24, 2);            // bits per pixel
    WriteLittleEndian(header + 34, kDibSize, 4);
    for (int y = 0; y < kPhotoHeight; ++y)
        std::memcpy(header + 54 + (kPhotoHeight - 1 - y) * kDibStride, dib + y * kDibStride, kDibStride);
    return file;
}

}  // namespace velm::wlt
