// Mifare Classic 1K through the reader: select a card, authenticate a
// sector, read and write blocks, and the value-block operations.
#ifndef VELM_TANDRIX_CARDS_MIFARECLASSIC_H
#define VELM_TANDRIX_CARDS_MIFARECLASSIC_H

#include "transport/PortRecord.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace velm::tandrix {

enum class ValueOperation : int32_t {
    kSet = 0,
    kIncrement = 1,
    kDecrement = 2,
    kCopy = 3,  // restore the block and transfer it to the second block
    kRead = 4,
};

class MifareClassic {
public:
    static constexpr int32_t kLastBlock = 63;
    static constexpr int32_t kLastSector = 15;
    static constexpr int32_t kLastKeyMode = 5;
    static constexpr size_t kBlockBytes = 16;
    static constexpr size_t kSerialDigits = 8;
    static constexpr size_t kAnswerToRequestDigits = 4;
    static constexpr size_t kValueDigits = 8;

    explicit MifareClassic(PortRecord& port) : port_(port) {}

    // serial: 8 characters; answerToRequest: 4 characters.
    int32_t Request(int32_t mode, uint8_t* serial, uint8_t* answerToRequest);
    int32_t Authenticate(int32_t keyMode, int32_t sector, std::string_view key);
    // block: 16 bytes.
    int32_t Read(int32_t block, uint8_t* data);
    int32_t Write(int32_t block, std::string_view hexData);
    // value: the text for kSet (up to `room` characters), the result of
    // kRead (8 characters and a zero when room allows; room >= 8).
    int32_t Value(int32_t block, int32_t secondBlock, ValueOperation operation, char* value, size_t room);

    const std::string& Serial() const { return serial_; }
    const std::string& LastAnswer() const { return lastAnswer_; }

private:
    std::string Exchange(const std::string& body);

    PortRecord& port_;
    std::string lastAnswer_;
    std::string serial_;
};

// A value text for the set command: the caller's digits up to the first
// zero or `room`, filled with "0" on the right and cut to eight.
std::string ValueDigits(const char* value, size_t room);

}  // namespace velm::tandrix

#endif  // VELM_TANDRIX_CARDS_MIFARECLASSIC_H
