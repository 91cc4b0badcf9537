// What the commands read from an answer payload (the card's or reader's
// data followed by the two-byte status word). Each reading checks the
// payload's length before it takes a byte.
#ifndef VELM_KT915P03_SDK_HARVEX_PROTOCOL_ANSWERS_H
#define VELM_KT915P03_SDK_HARVEX_PROTOCOL_ANSWERS_H

#include "protocol/Frames.h"

#include <cstdint>
#include <string>

namespace velm::harvex {

// The code of the payload's status word (its last two bytes);
// kUnlistedStatus when it has none.
int32_t PayloadStatus(const Bytes& payload);

// The payload without its status word (empty when it has none).
Bytes PayloadData(const Bytes& payload);

// The payload begins with 90 00 (the reader's "done" before any data).
bool StartsWithOk(const Bytes& payload);

// The payload ends with the status word 90 00.
bool EndsWithOk(const Bytes& payload);

// The answer to reset in an ATR answer: its data when the status word maps
// to 0 and the data fits kMaxAtr; false otherwise.
bool ParseAtr(const Bytes& payload, Bytes* atr);

// The self-state answer: the three module bytes, when the status word maps
// to 0 and there are three; false otherwise.
bool ParseSelfState(const Bytes& payload, uint8_t modules[3]);

// A Mifare block read: 16 data bytes and 90 00.
constexpr size_t kMifareBlockBytes = 16;
bool ParseMifareBlock(const Bytes& payload, uint8_t block[kMifareBlockBytes]);

// The card serial number in the first four bytes of a Mifare card's
// answer to reset, as eight upper-case hexadecimal digits.
bool ParseMifareUid(const Bytes& atr, std::string* uid);

// The data of an answer whose status word is 90 00, when it is at most
// `room` bytes long.
bool ParseDataWithin(const Bytes& payload, size_t room, Bytes* data);

}  // namespace velm::harvex

#endif  // VELM_KT915P03_SDK_HARVEX_PROTOCOL_ANSWERS_H
