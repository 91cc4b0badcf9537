// One card command as text: the command in hexadecimal digits, sent with
// Harvex's ICC_Reader_Application to a slot of the open reader; the answer
// in upper-case hexadecimal digits without the record's tag and length
// (its first two bytes) and without the status word, which must be 90 00.
#ifndef VELM_KT915P03_SDK_PELLORA_CONNECTION_APDUSTEP_H
#define VELM_KT915P03_SDK_PELLORA_CONNECTION_APDUSTEP_H

#include "connection/ReaderConnection.h"

#include <cstdint>
#include <string>
#include <vector>

namespace velm::pellora {

constexpr int32_t kCardSlot = 4;  // the contactless card's slot
// The answer buffer: what Harvex may write, the longest answer of its
// reader (larger than the 2400 bytes the applications read at most).
constexpr size_t kResponseBytes = KT_MAX_ANSWER;
constexpr size_t kMaxAnswerText = 999;  // the longest answer text

enum ApduCode : int32_t {
    kApduFailed = -99,      // no open reader; a status word other than 90 00; an answer not written as text
    kBadCommandText = -98,  // an empty command text, or one of odd length
    kCommandNotHex = -97,   // the command text is not hexadecimal
};

struct ApduAnswer {
    std::vector<uint8_t> raw;  // the card's whole answer, status word included
    std::string value;         // the text form (empty unless the step succeeded)
};

// 0 and the answer, or a code (Harvex's negative results pass unchanged).
int32_t SendApdu(ReaderConnection& connection, int32_t slot, const std::string& command, ApduAnswer* answer);

}  // namespace velm::pellora

#endif  // VELM_KT915P03_SDK_PELLORA_CONNECTION_APDUSTEP_H
