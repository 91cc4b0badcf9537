/*
 * Builds host-to-reader frames as class, instruction, P1, P2, a one-byte data length and the data,
 * with reader commands and the length announcement as thin wrappers over Frame.
 */
#include "protocol/Frames.h"

#include <algorithm>

namespace velm::harvex {

Bytes Frame(uint8_t cla, uint8_t ins, uint8_t p1, uint8_t p2, const Bytes& data)
{
    Bytes frame(5 + data.size());
    frame[0] = cla;
    frame[1] = ins;
    frame[2] = p1;
    frame[3] = p2;
    // The length byte is the data size cut to eight bits, e.g. 2 for an announcement.
    frame[4] = static_cast<uint8_t>(data.size());
    std::copy(data.begin(), data.end(), frame.begin() + 5);
    return frame;
}

Bytes CommandFrame(ReaderCommand command, uint8_t p2, const Bytes& data)
{
    return Frame(kReaderClass, 0x00, static_cast<uint8_t>(command), p2, data);
}

Bytes Announcement(size_t frameLength)
{
    // A length of 300 (0x012C) gives the data 01 2C.
    return CommandFrame(ReaderCommand::kAnnounce, 0,
                        {static_cast<uint8_t>(frameLength >> 8), static_cast<uint8_t>(frameLength & 0xFF)});
}

}  // namespace velm::harvex
