// The line format of the serial multi-card reader, from the reader's side.
// Every message, in both directions, is 8-bit text:
//
//   "D&C"   the magic
//   LLLL    four hexadecimal digits: how many characters follow
//   body    hexadecimal text (a command, or an answer beginning with the
//           reader's status)
//   CC      two hexadecimal digits: the XOR of the bytes the body's digit
//           pairs spell
//
// Commands come with "00" and one byte of length ("D&C000C...", at most 124
// body characters); answers may be far longer (the ID card answer is
// "D&C0A14" and 2580 characters). The ID card read arrives as the fixed text
// "D&C00040101": body "01" with its check "01".
#ifndef VELM_SIM_SERIAL_READER_READERFRAMES_H
#define VELM_SIM_SERIAL_READER_READERFRAMES_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velm::sim {

using Bytes = std::vector<uint8_t>;

// Upper-case digit pairs.
std::string HexOf(const uint8_t* data, size_t size);
inline std::string HexOf(const Bytes& bytes)
{
    return HexOf(bytes.data(), bytes.size());
}
// Digit pairs of either case to bytes; false for odd length or a non-digit.
bool BytesOfHex(std::string_view text, Bytes* bytes);
// One to eight digits of either case; false for anything else.
bool HexNumber(std::string_view digits, uint32_t* value);

// The XOR of the body's bytes; nothing when the body is not digit pairs.
std::optional<uint8_t> BodyCheck(std::string_view body);

// An answer body framed for the line ("D&C", four length digits, the body,
// the check). Answer bodies are digit pairs; at most kMaxAnswerBody long.
constexpr size_t kMaxAnswerBody = 0xFFFF - 2;
std::string AnswerFrame(std::string_view body);

struct CommandFrame {
    std::string body;
    bool checkOk = false;  // the check digits match the body
};

// Cuts the byte stream from the host into frames. Bytes that cannot begin
// a frame are skipped; a frame that announces more than kMaxFrameLength
// characters is not taken for one.
class FrameReader {
public:
    static constexpr size_t kMaxFrameLength = 4096;

    void Add(std::string_view bytes) { inbox_.append(bytes); }
    // The next complete frame, or nothing while none is complete.
    std::optional<CommandFrame> Next();

private:
    std::string inbox_;
};

}  // namespace velm::sim

#endif  // VELM_SIM_SERIAL_READER_READERFRAMES_H
