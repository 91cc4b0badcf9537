/*
 * Converts bytes to upper-case hex text and back, XORs a body's bytes into its check, wraps answer
 * bodies in the "D&C" frame and cuts the host's byte stream into command frames. FrameReader::Next
 * keeps unconsumed bytes in inbox_ between calls, so Add can take chunks of any size and Next is
 * called until it returns nothing.
 */
#include "ReaderFrames.h"

#include <cstdio>

namespace velm::sim {

namespace {
constexpr std::string_view kMagic = "D&C";
constexpr size_t kHeaderSize = 7;  // the magic and four length digits
constexpr size_t kCheckSize = 2;

int DigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}
}  // namespace

std::string HexOf(const uint8_t* data, size_t size)
{
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(2 * size);
    for (size_t i = 0; i < size; ++i) {
        text.push_back(kDigits[data[i] >> 4]);
        text.push_back(kDigits[data[i] & 0x0F]);
    }
    return text;
}

bool BytesOfHex(std::string_view text, Bytes* bytes)
{
    // An odd count cannot form whole pairs; *bytes is left untouched on every failure because out
    // is moved in only at the end.
    if (text.size() % 2 != 0)
        return false;
    Bytes out;
    out.reserve(text.size() / 2);
    for (size_t i = 0; i < text.size(); i += 2) {
        int high = DigitValue(text[i]), low = DigitValue(text[i + 1]);
        if (high < 0 || low < 0)
            return false;
        out.push_back(static_cast<uint8_t>(high << 4 | low));
    }
    *bytes = std::move(out);
    return true;
}

bool HexNumber(std::string_view digits, uint32_t* value)
{
    if (digits.empty() || digits.size() > 8)
        return false;
    uint32_t number = 0;
    for (char c : digits) {
        int digit = DigitValue(c);
        if (digit < 0)
            return false;
        // Each digit shifts the number by four bits: "00A1" gives 0, 0, 0xA, then 0xA1; eight
        // digits at most fill exactly 32 bits.
        number = number << 4 | static_cast<uint32_t>(digit);
    }
    *value = number;
    return true;
}

std::optional<uint8_t> BodyCheck(std::string_view body)
{
    Bytes bytes;
    if (!BytesOfHex(body, &bytes))
        return std::nullopt;
    uint8_t check = 0;
    for (uint8_t byte : bytes)
        check ^= byte;
    return check;
}

std::string AnswerFrame(std::string_view body)
{
    // The length field has four digits, so cutting the body at kMaxAnswerBody keeps body plus
    // check within 0xFFFF.
    if (body.size() > kMaxAnswerBody)
        body = body.substr(0, kMaxAnswerBody);
    char length[8];
    // The count includes the two check digits: body "00" gives "0004" and the frame "D&C000400"
    // followed by check "00".
    snprintf(length, sizeof(length), "%04X", static_cast<unsigned>(body.size() + kCheckSize));
    const std::optional<uint8_t> check = BodyCheck(body);
    const uint8_t checkByte = check ? *check : 0;
    std::string frame(kMagic);
    frame += length;
    frame += body;
    frame += HexOf(&checkByte, 1);
    return frame;
}

std::optional<CommandFrame> FrameReader::Next()
{
    for (;;) {
        const size_t start = inbox_.find(kMagic);
        if (start == std::string::npos) {
            // Keep what could still be the beginning of a magic.
            inbox_.erase(0, inbox_.size() > kMagic.size() - 1 ? inbox_.size() - (kMagic.size() - 1) : 0);
            return std::nullopt;
        }
        inbox_.erase(0, start);
        if (inbox_.size() < kHeaderSize)
            return std::nullopt;
        uint32_t length = 0;
        if (!HexNumber(std::string_view(inbox_).substr(kMagic.size(), 4), &length) || length < kCheckSize ||
            length > kMaxFrameLength) {
            // Dropping only one byte lets a magic that starts inside the rejected header still be
            // found.
            inbox_.erase(0, 1);  // not a frame: look for the next magic
            continue;
        }
        const size_t total = kHeaderSize + length;
        if (inbox_.size() < total)
            return std::nullopt;
        CommandFrame frame;
        // A frame whose check digits are wrong or unreadable is still consumed and returned, with
        // checkOk false, so the caller can answer it.
        frame.body = inbox_.substr(kHeaderSize, length - kCheckSize);
        uint32_t check = 0;
        const std::optional<uint8_t> computed = BodyCheck(frame.body);
        frame.checkOk = HexNumber(std::string_view(inbox_).substr(total - kCheckSize, kCheckSize), &check) &&
                        computed && check == *computed;
        inbox_.erase(0, total);
        return frame;
    }
}

}  // namespace velm::sim
