/*
 * Stands in for a contactless card of 64 16-byte blocks in 16 sectors of four, with the last block
 * of each sector holding the keys. Handle takes a body of a two-character command code plus
 * hexadecimal arguments and answers "00" with any data, or "01". Commands must come in order:
 * Request arms the card and clears selection and authentication; Select needs that request and the
 * exact UID; LoadKey stores a key under a mode; Authenticate opens one sector when the stored key
 * matches that sector's key A or B. Reads, writes and value commands work only inside the open
 * sector, and LeaveField drops the request, selection and open sector.
 */
#include "MifareCard.h"

#include "SmartCard.h"

#include <cstring>

namespace velm::sim {

namespace {
constexpr const char* kOk = "00";
constexpr const char* kRefused = "01";
// Blocks 3, 7, ... 63 are the sector trailers.
constexpr int kBlocks = 64;
const uint8_t kAccessBits[4] = {0xFF, 0x07, 0x80, 0x69};  // transport configuration

// A number of `digits` hexadecimal digits at `at`, or -1.
long Number(std::string_view args, size_t at, size_t digits)
{
    uint32_t value = 0;
    if (args.size() < at + digits || !HexNumber(args.substr(at, digits), &value))
        return -1;
    return static_cast<long>(value);
}

// A key that does not give exactly six bytes becomes six zero bytes.
std::array<uint8_t, 6> KeyBytes(const std::string& hex)
{
    std::array<uint8_t, 6> key{};
    Bytes bytes = FromHex(hex);
    if (bytes.size() == key.size())
        std::copy(bytes.begin(), bytes.end(), key.begin());
    return key;
}
}  // namespace

// The UID is padded with zeros or cut to four bytes, and byte 4 is their XOR: 1A ^ 2B ^ 3C ^ 4D =
// 40. uid_ keeps the text as given, and Select and Anticollision use that text.
MifareCard::MifareCard(const MifareContent& content) : uid_(content.uid), atqa_(content.atqa)
{
    Bytes uid = FromHex(content.uid);
    uid.resize(4, 0);
    blocks_[0] = {uid[0], uid[1], uid[2], uid[3], static_cast<uint8_t>(uid[0] ^ uid[1] ^ uid[2] ^ uid[3]),
                  0x08,   0x04,   0x00,   0x62,   0x63,
                  0x64,   0x65,   0x66,   0x67,   0x68,
                  0x69};
    auto keyA = KeyBytes(content.keyA), keyB = KeyBytes(content.keyB);
    for (int trailer = 3; trailer < kBlocks; trailer += 4) {
        Block& block = blocks_[static_cast<size_t>(trailer)];
        std::copy(keyA.begin(), keyA.end(), block.begin());
        std::copy(std::begin(kAccessBits), std::end(kAccessBits), block.begin() + 6);
        std::copy(keyB.begin(), keyB.end(), block.begin() + 10);
    }
    // Block 0, the trailers, blocks out of range and data that is not 16 bytes are silently
    // skipped. Values are applied after blocks, so a block named in both ends up as a value block.
    for (const auto& [block, hex] : content.blocks) {
        Bytes data = FromHex(hex);
        if (block > 0 && block < kBlocks && !IsTrailer(block) && data.size() == 16)
            std::copy(data.begin(), data.end(), blocks_[static_cast<size_t>(block)].begin());
    }
    for (const auto& [block, value] : content.values)
        if (block > 0 && block < kBlocks && !IsTrailer(block))
            SetValue(block, value);
}

// Loaded keys are kept.
void MifareCard::LeaveField()
{
    requested_ = selected_ = false;
    authenticatedSector_ = -1;
}

std::string MifareCard::Handle(std::string_view body)
{
    if (body.size() < 2)
        return kRefused;
    std::string_view args = body.substr(2);
    std::string_view command = body.substr(0, 2);
    if (command == "42")
        return Request(args);
    if (command == "43")
        return Anticollision();
    if (command == "44")
        return Select(args);
    if (command == "45")
        return LoadKey(args);
    if (command == "46")
        return Authenticate(args);
    if (command == "48")
        return Read(args);
    if (command == "49")
        return Write(args);
    // The last letter picks the value operation handled in ValueCommand.
    if (command == "4A" || command == "4B" || command == "4C" || command == "4D" || command == "4E")
        return ValueCommand(command[1], args);
    return kRefused;
}

// The arguments are ignored. The answer carries the ATQA, e.g. "000400" by default.
std::string MifareCard::Request(std::string_view)
{
    LeaveField();
    requested_ = true;
    return kOk + atqa_;
}

std::string MifareCard::Anticollision()
{
    return requested_ ? kOk + uid_ : kRefused;
}

// The first two argument characters are skipped and the rest must equal uid_ exactly, case
// included; a failed select clears any earlier selection.
std::string MifareCard::Select(std::string_view args)
{
    selected_ = requested_ && args.size() >= 2 + uid_.size() && args.substr(2) == uid_;
    return selected_ ? kOk + uid_ : kRefused;
}

// The sector is range-checked but not stored: the key is kept per mode only, from the characters
// after the fourth.
std::string MifareCard::LoadKey(std::string_view args)
{
    long mode = Number(args, 0, 2), sector = Number(args, 2, 2);
    Bytes key = FromHex(std::string(args.substr(std::min<size_t>(4, args.size()))));
    if (mode < 0 || mode > 5 || sector < 0 || sector > 15 || key.size() != 6)
        return kRefused;
    loadedKeys_[static_cast<size_t>(mode)].emplace();
    std::copy(key.begin(), key.end(), loadedKeys_[static_cast<size_t>(mode)]->begin());
    return kOk;
}

// The open sector is cleared first, so a failed attempt leaves no sector open. Modes 0 to 2
// compare key A (trailer bytes 0 to 5), modes 3 to 5 key B (bytes 10 to 15); sector 2's trailer is
// block 11.
std::string MifareCard::Authenticate(std::string_view args)
{
    long mode = Number(args, 0, 2), sector = Number(args, 2, 2);
    authenticatedSector_ = -1;
    if (!selected_ || mode < 0 || mode > 5 || sector < 0 || sector > 15 || !loadedKeys_[static_cast<size_t>(mode)])
        return kRefused;
    const Block& trailer = blocks_[static_cast<size_t>(sector * 4 + 3)];
    const uint8_t* cardKey = trailer.data() + (mode <= 2 ? 0 : 10);
    if (std::memcmp(cardKey, loadedKeys_[static_cast<size_t>(mode)]->data(), 6) != 0)
        return kRefused;
    authenticatedSector_ = static_cast<int>(sector);
    return kOk;
}

bool MifareCard::MayAccess(int block) const
{
    // An open sector 1 allows blocks 4 to 7, its trailer included.
    return selected_ && block >= 0 && block < kBlocks && block / 4 == authenticatedSector_;
}

std::string MifareCard::Read(std::string_view args)
{
    long block = Number(args, 0, 2);
    // The arguments must be exactly the two block digits.
    if (args.size() != 2 || !MayAccess(static_cast<int>(block)))
        return kRefused;
    Block data = blocks_[static_cast<size_t>(block)];
    if (IsTrailer(static_cast<int>(block)))
        std::fill(data.begin(), data.begin() + 6, 0);  // key A never reads back
    return kOk + HexOf(data.data(), data.size());
}

std::string MifareCard::Write(std::string_view args)
{
    long block = Number(args, 0, 2);
    Bytes data = FromHex(std::string(args.substr(std::min<size_t>(2, args.size()))));
    // Block 0 is never written; a trailer in the open sector can be, and its new keys apply to
    // later Authenticate calls.
    if (block <= 0 || !MayAccess(static_cast<int>(block)) || data.size() != 16)
        return kRefused;
    std::copy(data.begin(), data.end(), blocks_[static_cast<size_t>(block)].begin());
    return kOk;
}

// Checks the value layout: bytes 0 to 3 hold the value low byte first, 4 to 7 its inverse, 8 to 11
// a copy, and 12 to 15 the address byte, its inverse, the address and its inverse again.
bool MifareCard::ValueOf(int block, int32_t* value) const
{
    const Block& b = blocks_[static_cast<size_t>(block)];
    for (int i = 0; i < 4; ++i)
        if (b[i] != b[8 + i] || b[i] != static_cast<uint8_t>(~b[4 + i]))
            return false;
    if (b[12] != b[14] || b[13] != b[15] || b[12] != static_cast<uint8_t>(~b[13]))
        return false;
    uint32_t raw = static_cast<uint32_t>(b[0]) | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24;
    *value = static_cast<int32_t>(raw);
    return true;
}

// Value 1 in block 5 gives 01 00 00 00 FE FF FF FF 01 00 00 00 05 FA 05 FA.
void MifareCard::SetValue(int block, int32_t value)
{
    Block& b = blocks_[static_cast<size_t>(block)];
    auto raw = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) {
        b[i] = b[8 + i] = static_cast<uint8_t>(raw >> (8 * i));
        b[4 + i] = static_cast<uint8_t>(~b[i]);
    }
    b[12] = b[14] = static_cast<uint8_t>(block);
    b[13] = b[15] = static_cast<uint8_t>(~block);
}

std::string MifareCard::ValueCommand(char operation, std::string_view args)
{
    int block = static_cast<int>(Number(args, 0, 2));
    if (block <= 0 || IsTrailer(block) || !MayAccess(block))
        return kRefused;
    int32_t value = 0;
    bool isValue = ValueOf(block, &value);
    switch (operation) {
    // Set needs no earlier value in the block: the four bytes are taken low byte first and become
    // a valid value block.
    case 'A': {  // set: the four value bytes as stored
        Bytes bytes = FromHex(std::string(args.substr(2)));
        if (bytes.size() != 4)
            return kRefused;
        SetValue(block, static_cast<int32_t>(bytes[0] | bytes[1] << 8 | bytes[2] << 16 |
                                             static_cast<uint32_t>(bytes[3]) << 24));
        return kOk;
    }
    case 'B':
    case 'C': {  // increment, decrement by an 8-digit amount
        // The sum is taken in 64 bits, so a result past the int32 range, e.g. INT32_MAX + 1, is
        // refused and leaves the block unchanged.
        long amount = Number(args, 2, 8);
        if (!isValue || amount < 0 || args.size() != 10)
            return kRefused;
        int64_t result = static_cast<int64_t>(value) + (operation == 'B' ? amount : -amount);
        if (result > INT32_MAX || result < INT32_MIN)
            return kRefused;
        SetValue(block, static_cast<int32_t>(result));
        return kOk;
    }
    case 'D': {  // read
        if (!isValue || args.size() != 2)
            return kRefused;
        // Returns the four value bytes as stored, low byte first.
        return kOk + HexOf(blocks_[static_cast<size_t>(block)].data(), 4);
    }
    case 'E': {  // restore into the transfer buffer and transfer to the second block
        // The target must be in the open sector too, and it gets its own address byte.
        int target = static_cast<int>(Number(args, 2, 2));
        if (!isValue || target <= 0 || IsTrailer(target) || !MayAccess(target))
            return kRefused;
        SetValue(target, value);
        return kOk;
    }
    }
    return kRefused;
}

}  // namespace velm::sim
