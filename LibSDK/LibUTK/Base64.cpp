/*
 * Encodes bytes as Base64 text three bytes at a time, with '=' padding for a 1- or 2-byte tail.
 * Decode maps each character through a 256-entry table to a 6-bit value, a white-space mark, a pad
 * mark or a reject. It feeds the 6-bit values to a QuantumDecoder, which emits three bytes for
 * every four characters. Decode counts pads on their own, checks them against the characters still
 * pending, and then lets Finish flush the partial last group.
 */
#include "Base64.h"

#include "Errors.h"
#include "common/LibUTK.h"

#include <array>
#include <new>

namespace velm::utk {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// The markers are negative, so they can never collide with the alphabet's values 0 to 63.
constexpr int8_t kNotInAlphabet = -1;
constexpr int8_t kWhiteSpace = -2;
constexpr int8_t kPad = -3;

// Built at compile time; every byte that is not in the alphabet, not white space and not '=' stays
// kNotInAlphabet.
constexpr std::array<int8_t, 256> MakeDecodeTable()
{
    std::array<int8_t, 256> table{};
    for (auto& value : table)
        value = kNotInAlphabet;
    for (int i = 0; i < 64; ++i)
        table[static_cast<uint8_t>(kAlphabet[i])] = static_cast<int8_t>(i);
    table[' '] = table['\t'] = table['\r'] = table['\n'] = kWhiteSpace;
    table['='] = kPad;
    return table;
}

constexpr std::array<int8_t, 256> kDecodeTable = MakeDecodeTable();

[[noreturn]] void ThrowInvalid()
{
    throw Error(UTK_ERROR_INVALID_BASE64);
}

// Collects 6-bit values and emits whole bytes as they complete.
class QuantumDecoder {
public:
    explicit QuantumDecoder(std::vector<uint8_t>& out) : out_(out) {}

    // bits_ collects up to 24 bits; for example "TWFu" pushes 19, 22, 5 and 46, giving 0x4D616E,
    // which is emitted as 'M', 'a', 'n'.
    void Push(uint32_t sextet)
    {
        bits_ = (bits_ << 6) | sextet;
        if (++count_ == 4) {
            out_.push_back(static_cast<uint8_t>(bits_ >> 16));
            out_.push_back(static_cast<uint8_t>(bits_ >> 8));
            out_.push_back(static_cast<uint8_t>(bits_));
            bits_ = 0;
            count_ = 0;
        }
    }

    // A last group of 2 or 3 characters still holds 1 or 2 whole bytes.
    void Finish()
    {
        // A single leftover character holds only 6 bits, which is not enough for a byte.
        if (count_ == 1)
            ThrowInvalid();
        // Two characters hold 12 bits, and the low 4 are dropped: "TQ" gives (19<<6|16)>>4 = 77,
        // which is 'M'.
        if (count_ == 2)
            out_.push_back(static_cast<uint8_t>(bits_ >> 4));
        if (count_ == 3) {
            out_.push_back(static_cast<uint8_t>(bits_ >> 10));
            out_.push_back(static_cast<uint8_t>(bits_ >> 2));
        }
    }

    int PendingCharacters() const { return count_; }

private:
    std::vector<uint8_t>& out_;
    uint32_t bits_ = 0;
    int count_ = 0;
};

}  // namespace

size_t Base64::EncodedLength(size_t size)
{
    // Below this bound, (size+2)/3 is at most SIZE_MAX/4-1, so multiplying by 4 cannot wrap.
    if (size > (SIZE_MAX / 4 - 1) * 3)
        throw std::bad_alloc();
    // Rounds up to whole groups: 4 bytes give 2 groups, which is 8 characters.
    return (size + 2) / 3 * 4;
}

std::string Base64::Encode(const void* data, size_t size)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    std::string text;
    text.reserve(EncodedLength(size));
    size_t i = 0;
    for (; i + 3 <= size; i += 3) {
        uint32_t group = (uint32_t(bytes[i]) << 16) | (uint32_t(bytes[i + 1]) << 8) | bytes[i + 2];
        text += kAlphabet[(group >> 18) & 63];
        text += kAlphabet[(group >> 12) & 63];
        text += kAlphabet[(group >> 6) & 63];
        text += kAlphabet[group & 63];
    }
    // One leftover byte gives 2 characters plus "==" (for example "M" becomes "TQ=="); two
    // leftover bytes give 3 characters plus "=".
    if (size - i == 1) {
        uint32_t group = uint32_t(bytes[i]) << 16;
        text += kAlphabet[(group >> 18) & 63];
        text += kAlphabet[(group >> 12) & 63];
        text += "==";
    } else if (size - i == 2) {
        uint32_t group = (uint32_t(bytes[i]) << 16) | (uint32_t(bytes[i + 1]) << 8);
        text += kAlphabet[(group >> 18) & 63];
        text += kAlphabet[(group >> 12) & 63];
        text += kAlphabet[(group >> 6) & 63];
        text += '=';
    }
    return text;
}

std::vector<uint8_t> Base64::Decode(std::string_view text)
{
    std::vector<uint8_t> out;
    // An upper bound; the extra 3 covers an unpadded tail group.
    out.reserve(text.size() / 4 * 3 + 3);
    QuantumDecoder decoder(out);
    int pads = 0;
    for (char c : text) {
        int8_t value = kDecodeTable[static_cast<uint8_t>(c)];
        if (value == kWhiteSpace)
            continue;
        if (value == kNotInAlphabet)
            ThrowInvalid();
        if (value == kPad) {
            ++pads;
            continue;
        }
        // Padding followed by more data is rejected, even when only white space lies between them.
        if (pads > 0)  // data after padding
            ThrowInvalid();
        decoder.Push(static_cast<uint32_t>(value));
    }
    const int pending = decoder.PendingCharacters();
    // The pads must complete the last group: 2 pending characters need 2 pads and 3 need 1. "TQ="
    // and "TWFu=" both throw.
    if (pads > 0 && (pending < 2 || pending + pads != 4))
        ThrowInvalid();
    // With no pads, Finish alone decides, so "TQ" decodes to "M".
    decoder.Finish();
    return out;
}

}  // namespace velm::utk
