/*
 * Drives a contactless memory card through reader commands sent by Exchange, which keeps each
 * answer in lastAnswer_. Request runs request, anticollision and select in that order, each step
 * only after the previous answer passed, and keeps the serial for the select command. Authenticate
 * loads a key and then authenticates a sector; Read, Write and Value work on single blocks. Every
 * answer starts with the reader status "00".
 */
#include "cards/MifareClassic.h"

#include "protocol/Hex.h"
#include "support/Status.h"
#include "transport/CardExchange.h"

#include <cstring>
#include <vector>

namespace velm::tandrix {

namespace {
constexpr std::string_view kReaderOk = "00";

// Checks the exact answer length as well as the status, so a short or overlong answer fails.
bool StartsOk(const std::string& answer, size_t size)
{
    return answer.size() == size && answer.compare(0, 2, kReaderOk) == 0;
}
}  // namespace

std::string ValueDigits(const char* value, size_t room)
{
    // Stops at the first NUL or after room characters, then pads on the right with '0' or cuts to
    // kValueDigits; "123" becomes "123" followed by zeros.
    std::string digits(value, strnlen(value, room));
    digits.resize(MifareClassic::kValueDigits, '0');
    return digits;
}

std::string MifareClassic::Exchange(const std::string& body)
{
    lastAnswer_ = PlainExchange(port_, body);
    return lastAnswer_;
}

int32_t MifareClassic::Request(int32_t mode, uint8_t* serial, uint8_t* answerToRequest)
{
    std::memset(serial, 0, 4);
    std::memset(answerToRequest, 0, 4);
    if (!port_.IsOpen())
        return kPortNotOpen;
    std::string answer = Exchange((mode & 0xFF) != 0 ? "4201" : "4200");
    if (!StartsOk(answer, 2 + kAnswerToRequestDigits))
        return kM1RequestFailed;
    // Copies the answer's hex characters, not decoded bytes; the caller's buffer must hold
    // kAnswerToRequestDigits characters.
    std::memcpy(answerToRequest, answer.data() + 2, kAnswerToRequestDigits);
    answer = Exchange("4300");
    if (!StartsOk(answer, 2 + kSerialDigits))
        return kM1AnticollisionFailed;
    // The serial is kept for the select command below.
    serial_ = answer.substr(2, kSerialDigits);
    std::memcpy(serial, serial_.data(), kSerialDigits);
    answer = Exchange("4400" + serial_);
    return StartsOk(answer, 2 + kSerialDigits) ? kOk : kM1SelectFailed;
}

int32_t MifareClassic::Authenticate(int32_t keyMode, int32_t sector, std::string_view key)
{
    if (!port_.IsOpen())
        return kPortNotOpen;
    if (keyMode < 0 || keyMode > kLastKeyMode || sector < 0 || sector > kLastSector)
        return kTransferFailed;
    // Key mode and sector go out as two hex digits each, and the key text follows unchanged; only
    // an answer of exactly "00" passes.
    if (Exchange(FormatBody("45%02X%02X", keyMode, sector) + std::string(key)) != kReaderOk)
        return kM1LoadKeyFailed;
    if (Exchange(FormatBody("46%02X%02X", keyMode, sector)) != kReaderOk)
        return kM1AuthFailed;
    return kOk;
}

int32_t MifareClassic::Read(int32_t block, uint8_t* data)
{
    if (!port_.IsOpen())
        return kPortNotOpen;
    if (block < 0 || block > kLastBlock)
        return kTransferFailed;
    std::string answer = Exchange(FormatBody("48%02X", block));
    std::vector<uint8_t> bytes;
    // The answer must carry exactly kBlockBytes bytes as hex after the status; data must have room
    // for kBlockBytes.
    if (!StartsOk(answer, 2 + 2 * kBlockBytes) || !DecodeHex(std::string_view(answer).substr(2), &bytes))
        return kM1ReadFailed;
    std::memcpy(data, bytes.data(), kBlockBytes);
    return kOk;
}

int32_t MifareClassic::Write(int32_t block, std::string_view hexData)
{
    if (!port_.IsOpen())
        return kPortNotOpen;
    if (block < 0 || block > kLastBlock)
        return kTransferFailed;
    return Exchange(FormatBody("49%02X", block) + std::string(hexData)) == kReaderOk ? kOk : kM1WriteFailed;
}

int32_t MifareClassic::Value(int32_t block, int32_t secondBlock, ValueOperation operation, char* value, size_t room)
{
    if (!port_.IsOpen())
        return kPortNotOpen;
    bool copies = operation == ValueOperation::kCopy;
    // The second block is checked only for a copy, the one operation that uses it.
    if (block < 0 || block > kLastBlock || (copies && (secondBlock < 0 || secondBlock > kLastBlock)))
        return kTransferFailed;
    std::string answer;
    switch (operation) {
    case ValueOperation::kSet:
        answer = Exchange(FormatBody("4A%02X", block) + ValueDigits(value, room));
        break;
    case ValueOperation::kIncrement:
        // Increment and decrement send a fixed operand, not the caller's value.
        answer = Exchange(FormatBody("4B%02X00000001", block));
        break;
    case ValueOperation::kDecrement:
        answer = Exchange(FormatBody("4C%02X00000001", block));
        break;
    case ValueOperation::kCopy:
        answer = Exchange(FormatBody("4E%02X%02X", block, secondBlock));
        break;
    case ValueOperation::kRead:
        answer = Exchange(FormatBody("4D%02X", block));
        if (!StartsOk(answer, 2 + kValueDigits))
            return kM1WriteFailed;
        // value must hold kValueDigits characters whatever room says; the terminator is added only
        // when room allows.
        std::memcpy(value, answer.data() + 2, kValueDigits);
        if (room > kValueDigits)
            value[kValueDigits] = '\0';
        return kOk;
    default:
        return kTransferFailed;
    }
    return answer == kReaderOk ? kOk : kM1WriteFailed;
}

}  // namespace velm::tandrix
