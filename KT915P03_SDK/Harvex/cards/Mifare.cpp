/*
 * Mifare Classic operations on slot 0 with the Mifare card type. Each operation checks the block
 * numbers and pointers and then sends one or two reader commands through RunCommand, whose answer
 * rules decide success. GetUid resets the card and parses the UID from the ATR. An increment or
 * decrement is followed by a transfer to the same block. Copy is a restore of the source followed
 * by a transfer to the destination.
 */
#include "cards/Mifare.h"

#include "cards/CardCommand.h"
#include "protocol/Answers.h"
#include "support/Codes.h"

namespace velm::harvex {

namespace {
constexpr CardCommand kAuthenticate{kReaderClass, 0x88, AnswerRule::kStartsWithOk};
constexpr CardCommand kReadBlock{kReaderClass, 0xB0, AnswerRule::kEndsWithOk};
constexpr CardCommand kWriteBlock{kReaderClass, 0xD6, AnswerRule::kStartsWithOk};
constexpr CardCommand kValue{kReaderClass, 0xD7, AnswerRule::kStartsWithOk};
constexpr CardCommand kRestore{kReaderClass, 0xD8, AnswerRule::kStartsWithOk};

// Operations of the value command; a transfer writes the card's value
// register into the block.
constexpr uint8_t kDecrement = 0x00;
constexpr uint8_t kIncrement = 0x01;
constexpr uint8_t kTransfer = 0x02;
constexpr uint8_t kRestoreOperation = 0x03;
constexpr uint8_t kKeyAType = 0x60;  // 0x61 for key B

// Valid blocks are 0 to 63.
bool IsBlock(int32_t block)
{
    return block >= 0 && block < MifareFamily::kBlocks;
}
}  // namespace

int32_t MifareFamily::Reset(Bytes* atr)
{
    return reader_.Reset(true, cardtypes::kMifare, slots::kContact, atr);
}

int32_t MifareFamily::GetUid(std::string* uid)
{
    Bytes atr;
    int32_t result = Reset(&atr);
    if (result != kOk)
        return result;
    return ParseMifareUid(atr, uid) ? kOk : reader_.Fail(kFailed);
}

int32_t MifareFamily::Authenticate(int32_t keyType, int32_t block, const uint8_t* key)
{
    // Block 63, the last sector's trailer, is not taken for authentication.
    if ((keyType != kKeyA && keyType != kKeyB) || block < 0 || block >= kBlocks - 1 || key == nullptr)
        return reader_.Fail(kBadArgument);
    Bytes payload;
    // The block goes in P1. Key type 0 or 1 is added to 0x60, giving P2 0x60 or 0x61, and the 6
    // key bytes are the data.
    return RunCommand(reader_.Link(), kAuthenticate, static_cast<uint8_t>(block),
                      static_cast<uint8_t>(kKeyAType + keyType), Bytes(key, key + kKeyBytes), &payload);
}

int32_t MifareFamily::ReadBlock(int32_t block, uint8_t* data)
{
    if (!IsBlock(block) || data == nullptr)
        return reader_.Fail(kBadArgument);
    Bytes payload;
    // The read sends a zero-filled block's worth of bytes as data. ParseMifareBlock then takes the
    // block from the answer, and a parse failure becomes kFailed.
    int32_t result = RunCommand(reader_.Link(), kReadBlock, 0x00, static_cast<uint8_t>(block),
                                Bytes(kMifareBlockBytes, 0x00), &payload);
    if (result != kOk)
        return result;
    return ParseMifareBlock(payload, data) ? kOk : reader_.Fail(kFailed);
}

int32_t MifareFamily::WriteBlock(int32_t block, const uint8_t* data)
{
    if (!IsBlock(block) || data == nullptr)
        return reader_.Fail(kBadArgument);
    Bytes payload;
    return RunCommand(reader_.Link(), kWriteBlock, 0x00, static_cast<uint8_t>(block),
                      Bytes(data, data + kMifareBlockBytes), &payload);
}

int32_t MifareFamily::ValueStep(uint8_t operation, uint8_t block, uint32_t value)
{
    // The operation byte comes first, then the value low byte first. Example: an increment of 100
    // sends 01 64 00 00 00.
    Bytes data{operation, static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
               static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
    Bytes payload;
    return RunCommand(reader_.Link(), kValue, 0x00, block, data, &payload);
}

int32_t MifareFamily::ChangeValue(uint8_t operation, int32_t block, uint32_t value)
{
    // The frame holds one byte for the block: a larger number would reach
    // another block.
    if (!IsBlock(block))
        return reader_.Fail(kBadArgument);
    // If the value step fails, no transfer is sent and the block keeps its old contents.
    int32_t result = ValueStep(operation, static_cast<uint8_t>(block), value);
    if (result != kOk)
        return result;
    return ValueStep(kTransfer, static_cast<uint8_t>(block), value);
}

int32_t MifareFamily::Increment(int32_t block, uint32_t value)
{
    return ChangeValue(kIncrement, block, value);
}

int32_t MifareFamily::Decrement(int32_t block, uint32_t value)
{
    return ChangeValue(kDecrement, block, value);
}

int32_t MifareFamily::Copy(int32_t fromBlock, int32_t toBlock)
{
    // Both blocks must be in the same sector (block / 4) at different positions. Blocks 4 and 7
    // pass, 3 and 4 fail as different sectors, and 5 and 5 fail.
    if (!IsBlock(fromBlock) || !IsBlock(toBlock) || fromBlock / 4 != toBlock / 4 || fromBlock % 4 == toBlock % 4)
        return reader_.Fail(kBadArgument);
    Bytes payload;
    // The source block goes in P2, and the data is the restore operation followed by the
    // destination block.
    int32_t result = RunCommand(reader_.Link(), kRestore, 0x00, static_cast<uint8_t>(fromBlock),
                                {kRestoreOperation, static_cast<uint8_t>(toBlock)}, &payload);
    if (result != kOk)
        return result;
    // A transfer ignores the value, so 0 is sent.
    return ValueStep(kTransfer, static_cast<uint8_t>(toBlock), 0);
}

}  // namespace velm::harvex
