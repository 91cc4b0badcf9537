/*
 * Builds and takes apart the reader's frames: "D&C", hexadecimal length digits, a hexadecimal body
 * and a two-digit XOR check. FrameCommand and FrameAnswer both go through Frame, which writes the
 * length field as the body's size plus the check's two characters and then appends BodyCheck. On
 * receipt, AnnouncedFrameSize tells from the first seven characters how large the whole frame will
 * be. Unframe then requires exactly that size before it cuts out the body; the check digits are
 * not compared. FrameErrorText maps each FrameError to the text the driver logs.
 */
#include "protocol/FrameCodec.h"

#include "protocol/Hex.h"
#include "support/Messages.h"

#include <cstdio>

namespace velm::tandrix {

namespace {
void AppendHexByte(std::string* out, unsigned value, int digits)
{
    char text[8];
    // "%0*X" pads to `digits` upper-case digits: 0x14 with 2 gives "14", with 4 gives "0014".
    snprintf(text, sizeof(text), "%0*X", digits, value);
    out->append(text);
}

std::string Frame(std::string_view body, unsigned lengthField, int lengthDigits)
{
    std::string frame(kFrameMagic);
    frame.reserve(body.size() + kFrameOverhead);
    // A command's one-byte length is led by "00" so that the field is always four digits, as
    // AnnouncedFrameSize reads it.
    if (lengthDigits == 2)
        frame += "00";
    AppendHexByte(&frame, lengthField, lengthDigits);
    frame.append(body);
    // Example: body "01" gets length 2 + 2 = 4 and check 0x01, giving "D&C" "00" "04" "01" "01",
    // the fixed read command.
    AppendHexByte(&frame, BodyCheck(body), 2);
    return frame;
}
}  // namespace

const char16_t* FrameErrorText(FrameError error)
{
    switch (error) {
    case FrameError::kNone:
        return nullptr;
    case FrameError::kOddLength:
        return messages::kOddLength;
    case FrameError::kRoomInvalid:
        return messages::kRoomInvalid;
    case FrameError::kRoomTooSmall:
        return messages::kRoomTooSmall;
    case FrameError::kBodyTooLong:
        return messages::kBodyTooLong;
    case FrameError::kBadHeader:
        return messages::kBadHeader;
    case FrameError::kBadLength:
        return messages::kBadLength;
    }
    return nullptr;
}

uint8_t BodyCheck(std::string_view body)
{
    uint8_t check = 0;
    // Example: "0102" gives 0x01 ^ 0x02 = 0x03. A lone last "A" adds 10, and a broken high digit
    // counts as 0.
    for (size_t i = 0; i < body.size(); i += 2) {
        int high = HexDigitValue(body[i]);
        int low = i + 1 < body.size() ? HexDigitValue(body[i + 1]) : -1;
        if (low < 0)  // a lone or broken pair reads as far as it goes
            check ^= static_cast<uint8_t>(high < 0 ? 0 : high);
        else
            check ^= static_cast<uint8_t>((high < 0 ? 0 : high) * 16 + low);
    }
    return check;
}

FrameError FrameCommand(std::string_view body, size_t room, std::string* frame)
{
    // The length is checked before the null frame, so an empty body reports kOddLength even with
    // no room.
    if (body.size() < 2 || body.size() % 2 != 0)
        return FrameError::kOddLength;
    if (frame == nullptr)
        return FrameError::kRoomInvalid;
    // A frame needs body + 9 characters, so a 4-character body needs 13. Room is checked before
    // the 124 limit, so an overlong body with too little room reports kRoomTooSmall.
    if (room < body.size() + kFrameOverhead)
        return FrameError::kRoomTooSmall;
    if (body.size() > kMaxCommandBody)
        return FrameError::kBodyTooLong;
    *frame = Frame(body, static_cast<unsigned>(body.size() + kFrameCheckSize), 2);
    return FrameError::kNone;
}

std::string FrameAnswer(std::string_view body)
{
    // kMaxAnswerBody keeps body + 2 at or below 0xFFFF, the most four digits hold.
    if (body.size() > kMaxAnswerBody)
        body = body.substr(0, kMaxAnswerBody);
    return Frame(body, static_cast<unsigned>(body.size() + kFrameCheckSize), 4);
}

size_t AnnouncedFrameSize(const uint8_t* data, size_t count)
{
    if (count < kFrameHeaderSize)
        return 0;
    std::string_view text(reinterpret_cast<const char*>(data), kFrameHeaderSize);
    uint32_t length = 0;
    // The magic is at 0..2 and the length at 3..6; only these seven characters are read, so a
    // partly received buffer is enough. "D&C0004..." announces 4 + 7 = 11.
    if (text.substr(0, 3) != kFrameMagic || !ParseHexNumber(text.substr(3, 4), &length))
        return 0;
    return length + kFrameHeaderSize;
}

FrameError Unframe(std::string_view received, std::string* body)
{
    if (received.size() < kFrameHeaderSize || received.substr(0, 3) != kFrameMagic)
        return FrameError::kBadHeader;
    size_t announced = AnnouncedFrameSize(reinterpret_cast<const uint8_t*>(received.data()), received.size());
    // The size must match exactly and hold the header and check; "D&C00040101" (11 characters)
    // yields body "01", taken from offset 7 with 11 - 9 characters.
    if (announced == 0 || announced != received.size() || announced < kFrameOverhead)
        return FrameError::kBadLength;
    body->assign(received.substr(kFrameHeaderSize, received.size() - kFrameOverhead));
    return FrameError::kNone;
}

}  // namespace velm::tandrix
