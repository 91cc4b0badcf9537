/*
 * Reads answer payloads whose last two bytes are the status word. The helpers check the status,
 * then copy a bounded data part into the caller's buffer or string.
 */
#include "protocol/Answers.h"

#include "protocol/StatusTable.h"
#include "support/Codes.h"

#include <cstring>

namespace velm::harvex {

int32_t PayloadStatus(const Bytes& payload)
{
    // Fewer than two bytes carry no status word.
    if (payload.size() < 2)
        return kUnlistedStatus;
    return StatusCode(payload[payload.size() - 2], payload[payload.size() - 1]);
}

Bytes PayloadData(const Bytes& payload)
{
    if (payload.size() < 2)
        return {};
    return Bytes(payload.begin(), payload.end() - 2);
}

bool StartsWithOk(const Bytes& payload)
{
    return payload.size() >= 2 && payload[0] == 0x90 && payload[1] == 0x00;
}

bool EndsWithOk(const Bytes& payload)
{
    return payload.size() >= 2 && payload[payload.size() - 2] == 0x90 && payload.back() == 0x00;
}

bool ParseAtr(const Bytes& payload, Bytes* atr)
{
    // A payload too short for a status word gets kUnlistedStatus here, so after this check the
    // subtraction works on at least two bytes.
    if (PayloadStatus(payload) != kOk || payload.size() - 2 > kMaxAtr)
        return false;
    *atr = PayloadData(payload);
    return true;
}

bool ParseSelfState(const Bytes& payload, uint8_t modules[3])
{
    if (PayloadStatus(payload) != kOk || payload.size() < 2 + 3)
        return false;
    // The first three bytes, one per module.
    std::memcpy(modules, payload.data(), 3);
    return true;
}

bool ParseMifareBlock(const Bytes& payload, uint8_t block[kMifareBlockBytes])
{
    // Only the tail is checked for 90 00; the block is taken from the payload's start.
    if (!EndsWithOk(payload) || payload.size() < kMifareBlockBytes + 2)
        return false;
    std::memcpy(block, payload.data(), kMifareBlockBytes);
    return true;
}

bool ParseMifareUid(const Bytes& atr, std::string* uid)
{
    if (atr.size() < 4)
        return false;
    static const char kDigits[] = "0123456789ABCDEF";
    uid->clear();
    for (size_t i = 0; i < 4; ++i) {
        // Each of the first four ATR bytes becomes two uppercase hex digits; for example 0x1A
        // gives "1A", eight characters in all.
        uid->push_back(kDigits[atr[i] >> 4]);
        uid->push_back(kDigits[atr[i] & 0x0F]);
    }
    return true;
}

bool ParseDataWithin(const Bytes& payload, size_t room, Bytes* data)
{
    // EndsWithOk holds only for two or more bytes, so the subtraction cannot wrap.
    if (!EndsWithOk(payload) || payload.size() - 2 > room)
        return false;
    *data = PayloadData(payload);
    return true;
}

}  // namespace velm::harvex
