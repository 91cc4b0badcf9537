/*
 * Resets memory cards with card type 0, retrying once, and reads them with a reader-class command
 * whose answer status must map to code 0. The instruction byte selects SLE4442 or SLE4428, P1 is
 * always the read operation, and P2 and the data select the area and range. Each read copies the
 * answer's data part into the caller's buffer, up to the length the caller gives.
 */
#include "cards/MemoryCards.h"

#include "cards/CardCommand.h"
#include "protocol/Answers.h"
#include "support/Codes.h"

#include <algorithm>
#include <cstring>

namespace velm::harvex {

namespace {
constexpr uint8_t kSle4442 = 0x30;
constexpr uint8_t kSle4428 = 0x31;
constexpr uint8_t kReadOperation = 0x01;
}  // namespace

int32_t MemoryCardFamily::Reset(uint8_t slot, Bytes* atr)
{
    int32_t result = reader_.Reset(true, cardtypes::kOther, slot, atr);
    // The second reset's code is what the caller sees.
    if (result != kOk)
        result = reader_.Reset(true, cardtypes::kOther, slot, atr);
    return result;
}

int32_t MemoryCardFamily::Read(uint8_t ins, uint8_t p2, const Bytes& data, uint8_t* output, int32_t length)
{
    const CardCommand read{kReaderClass, ins, AnswerRule::kStatusMapsToZero};
    Bytes payload;
    int32_t result = RunCommand(reader_.Link(), read, kReadOperation, p2, data, &payload);
    if (result != kOk)
        return result;
    Bytes bytes = PayloadData(payload);
    // A shorter answer copies fewer bytes and still returns kOk; the rest of output is left as it
    // was.
    size_t count = std::min(bytes.size(), static_cast<size_t>(length));
    if (count > 0)
        std::memcpy(output, bytes.data(), count);
    return kOk;
}

int32_t MemoryCardFamily::ReadSle4442(int32_t area, int32_t address, uint8_t* output, int32_t length)
{
    if (output == nullptr || length < 0)
        return reader_.Fail(kBadArgument);
    if (area == 0) {
        // The length byte 0 stands for 256, the most one read gives.
        uint8_t count = length > kSle4442MaxRead ? 0 : static_cast<uint8_t>(length);
        // The address is cut to one byte, so only main-memory addresses 0 to 255 can be given.
        return Read(kSle4442, 0x00, {static_cast<uint8_t>(address), count}, output, length);
    }
    if (area == 1 || area == 2)
        return Read(kSle4442, static_cast<uint8_t>(area), {}, output, length);
    // Any other area number reads with P2 0 and no data.
    return Read(kSle4442, 0x00, {}, output, length);
}

int32_t MemoryCardFamily::ReadSle4428(int32_t area, int32_t address, uint8_t* output, int32_t length)
{
    if (output == nullptr || length < 0)
        return reader_.Fail(kBadArgument);
    // Example: a length of 2000 asks for 1024 (04 00), and address 0x0123 is sent as 01 23.
    int32_t asked = std::min(length, kSle4428MaxRead);
    Bytes data{static_cast<uint8_t>(address >> 8), static_cast<uint8_t>(address), static_cast<uint8_t>(asked >> 8),
               static_cast<uint8_t>(asked)};
    // The copy is limited by the caller's length, not by the capped amount asked for.
    return Read(kSle4428, area == 1 ? 0x01 : 0x00, data, output, length);
}

}  // namespace velm::harvex
