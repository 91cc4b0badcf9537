// Reader frames (host to reader): class, instruction, parameter 1,
// parameter 2, the length of the data, the data; 1 to 3000 bytes. Reader
// commands have class FF and instruction 00, their command code in
// parameter 1. Frames travel in output reports of 32 bytes after the
// report ID, each announced first by a frame of its own giving its length.
#ifndef VELM_KT915P03_SDK_HARVEX_PROTOCOL_FRAMES_H
#define VELM_KT915P03_SDK_HARVEX_PROTOCOL_FRAMES_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace velm::harvex {

using Bytes = std::vector<uint8_t>;

constexpr size_t kReportData = 32;               // frame or answer bytes in one report
constexpr size_t kReportSize = kReportData + 1;  // with the report ID
constexpr uint8_t kReportId = 0;
constexpr uint8_t kReaderClass = 0xFF;

// Reader commands (class FF, instruction 00), by their code.
enum class ReaderCommand : uint8_t {
    kSignal = 0x40,         // beeper and LEDs: P2 the LED selection, 4 data bytes
    kSelect = 0x41,         // P2 the card type, data the slot
    kPower = 0x42,          // data 0 on, 1 off (the selected slot)
    kActivate = 0x43,       // data 1
    kSelfState = 0x44,      // three module bytes
    kAnnounce = 0x45,       // data: the length of the next frame
    kAtr = 0x46,            // P2 the slot
    kVersion = 0x48,        // version text
    kVersionId = 0x4B,      // P2 the index
    kWriteUserInfo = 0x50,  // P2 the index, 40 data bytes
    kReadUserInfo = 0x51,   // P2 the index
    kRecognise = 0x52,      // the card type, in the second status byte
};

// Another frame (a card APDU, a card family's reader frame) as it is.
Bytes Frame(uint8_t cla, uint8_t ins, uint8_t p1, uint8_t p2, const Bytes& data = {});
Bytes CommandFrame(ReaderCommand command, uint8_t p2, const Bytes& data = {});

// FF 00 45 00 02 and the length, high byte first. For frames under 256
// bytes the high byte is 0, the form the reader is known to take; a longer
// frame (a long APDU, a security-chip chunk) needs the high byte to be
// known at all.
Bytes Announcement(size_t frameLength);

// User information travels as exactly this many bytes.
constexpr size_t kUserInfoBytes = 40;

}  // namespace velm::harvex

#endif  // VELM_KT915P03_SDK_HARVEX_PROTOCOL_FRAMES_H
