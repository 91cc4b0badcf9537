// The reader's frames, the same in both directions:
//
//   "D&C"  four hexadecimal digits: the number of characters that follow
//          body (hexadecimal text)   two digits: XOR of the body's bytes
//
// Commands carry their length in one byte ("00" and two digits), so a
// command body holds at most 124 characters; answers may be longer (the ID
// card answer is 2580 characters after its header).
#ifndef VELM_TANDRIX_PROTOCOL_FRAMECODEC_H
#define VELM_TANDRIX_PROTOCOL_FRAMECODEC_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace velm::tandrix {

constexpr std::string_view kFrameMagic = "D&C";
constexpr size_t kFrameHeaderSize = 7;  // magic and length digits
constexpr size_t kFrameCheckSize = 2;
constexpr size_t kFrameOverhead = kFrameHeaderSize + kFrameCheckSize;
constexpr size_t kMaxCommandBody = 124;
constexpr size_t kMaxAnswerBody = 0xFFFF - kFrameCheckSize;

enum class FrameError {
    kNone,
    kOddLength,     // the body's length is odd or zero
    kRoomInvalid,   // no room was given
    kRoomTooSmall,  // the room cannot hold the frame
    kBodyTooLong,   // over 124 characters: the length would not fit in its byte
    kBadHeader,     // an answer that does not begin with "D&C"
    kBadLength,     // an answer whose size is not its length field plus 7
};

// The error text the driver logs for a frame error; null for kNone.
const char16_t* FrameErrorText(FrameError error);

// XOR of the bytes the body's digit pairs spell; a character that is not a
// hexadecimal digit counts as 0 and a lone last digit as its own value.
uint8_t BodyCheck(std::string_view body);

// Frames a command body into at most `room` bytes (n + 9 are needed).
FrameError FrameCommand(std::string_view body, size_t room, std::string* frame);

// Frames an answer body of any even length up to kMaxAnswerBody.
std::string FrameAnswer(std::string_view body);

// The whole frame's size announced by a buffer that starts with "D&C" and
// four hexadecimal digits; 0 while that is not (yet) the case.
size_t AnnouncedFrameSize(const uint8_t* data, size_t count);

// The answer text: the body of a received frame without its check. The
// check itself is not verified: the reader's answers are taken without it.
FrameError Unframe(std::string_view received, std::string* body);

}  // namespace velm::tandrix

#endif  // VELM_TANDRIX_PROTOCOL_FRAMECODEC_H
