// The coded ID photo: a 102 x 126 colour photo in exactly 1024 bytes.
//
// Layout of the coded form (all numbers little-endian):
//   0     2     "VW"
//   2     1     format version (1)
//   3     1     quantiser index, 1 (finest) to 255 (coarsest)
//   4     2     payload length, at most 1014
//   6     1014  payload, zero after its length
//   1020  4     CRC-32 (IEEE 802.3) of bytes 0 to 1019
//
// The payload is the photo in YCbCr with the colour planes halved in both
// directions (4:2:0), cut into 8x8 blocks (13 x 16 luma blocks, 7 x 8 per
// colour plane), each transformed by the DCT, quantised with the JPEG
// tables scaled by the quantiser index / 32, and range-coded with adaptive
// contexts. The encoder picks the finest quantiser whose payload fits.
#ifndef VELM_OUTSIDE_WLTRS_PHOTOCODEC_H
#define VELM_OUTSIDE_WLTRS_PHOTOCODEC_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/Checksum.h"

namespace velm::wlt {

constexpr int kPhotoWidth = 102;
constexpr int kPhotoHeight = 126;
constexpr size_t kCodedSize = 1024;
// A DIB of the photo: top row first, BGR, rows padded to 4 bytes.
constexpr size_t kDibStride = (kPhotoWidth * 3 + 3) & ~size_t(3);
constexpr size_t kDibSize = kDibStride * kPhotoHeight;
constexpr size_t kBmpFileSize = 54 + kDibSize;
static_assert(kBmpFileSize == 38862, "the BMP callers expect");

using CodedPhoto = std::array<uint8_t, kCodedSize>;

enum class DecodeResult {
    kOk,
    kWrongSize,   // not exactly 1024 bytes
    kBadMagic,    // not "VW", version 1
    kBadCheck,    // the CRC-32 does not match
    kBadPayload,  // quantiser index 0 or payload length over 1014
};

// Encodes a 102 x 126 photo given as a DIB of kDibSize bytes. False only
// when even the coarsest quantiser does not fit (it always does for photos).
bool EncodePhoto(const uint8_t* dib, CodedPhoto* coded);

// Decodes the coded form into a DIB of kDibSize bytes.
DecodeResult DecodePhoto(const uint8_t* coded, size_t size, std::vector<uint8_t>* dib);

// Decodes a payload without the frame around it; any bytes give a picture.
// Kept apart so that the fuzzer reaches the entropy decoder directly.
void DecodePayload(const uint8_t* payload, size_t size, int quantiser, std::vector<uint8_t>* dib);

// The check value: velm::Crc32 (common/Checksum.h).
using velm::Crc32;

// A 24-bit BMP file (bottom row first, as BMP stores it) of a photo DIB.
std::vector<uint8_t> BmpFileFromDib(const uint8_t* dib);

}  // namespace velm::wlt

#endif  // VELM_OUTSIDE_WLTRS_PHOTOCODEC_H
