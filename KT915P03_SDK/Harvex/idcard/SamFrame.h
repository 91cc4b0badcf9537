// The SAM's answers (GA 467), as the reader passes them on:
//
//   0-4    AA AA AA 96 69
//   5-6    L, high byte first: the count of the bytes from byte 7 on
//   7-9    the status SW1 SW2 SW3: 00 00, then 90 (success with data) or
//          91 (success without data)
//   10...  L - 4 bytes of data
//   last   a check byte (carried, not verified)
//
// A read's data starts with the lengths of its parts, two bytes each, high
// first: text and photo (and fingerprints for the read that has them).
// Each is bound to what the card holds: 256 text bytes, 1024 photo bytes,
// 1024 or 0 fingerprint bytes, and the parts must fill the data exactly.
// A header that announces anything else is refused, so no length from the
// card ever sizes a copy.
#ifndef VELM_KT915P03_SDK_HARVEX_IDCARD_SAMFRAME_H
#define VELM_KT915P03_SDK_HARVEX_IDCARD_SAMFRAME_H

#include "protocol/Frames.h"

#include <cstdint>

namespace velm::harvex {

constexpr uint8_t kSamWithData = 0x90;
constexpr uint8_t kSamWithoutData = 0x91;

struct SamAnswer {
    uint8_t sw3 = 0;
    Bytes data;
};

// The payload starts with the SAM's preamble.
bool IsSamFrame(const Bytes& payload);

// The status and data of a well-formed frame: the preamble, a payload of
// exactly L + 7 bytes, SW1 SW2 00 00. False otherwise.
bool ParseSamAnswer(const Bytes& payload, SamAnswer* answer);

constexpr size_t kIdTextBytes = 256;
constexpr size_t kIdPhotoBytes = 1024;
constexpr size_t kIdFingerprintBytes = 1024;

struct IdCardParts {
    Bytes text;         // 256 bytes
    Bytes photo;        // 1024 bytes
    Bytes fingerprint;  // 1024 bytes, or none
};

// The data of a read: with `withFingerprint` three lengths, else two.
bool ParseIdCardRead(const Bytes& data, bool withFingerprint, IdCardParts* parts);

}  // namespace velm::harvex

#endif  // VELM_KT915P03_SDK_HARVEX_IDCARD_SAMFRAME_H
