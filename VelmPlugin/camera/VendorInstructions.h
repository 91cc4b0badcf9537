// The vendor instructions of the maker's cameras and the packets the
// service sends with them (DVX_SendInstruct, DVX_RecvInstruct). What they
// do inside the camera is the camera's business.
#ifndef VELM_VELMPLUGIN_CAMERA_VENDORINSTRUCTIONS_H
#define VELM_VELMPLUGIN_CAMERA_VENDORINSTRUCTIONS_H

#include <array>
#include <cstddef>
#include <cstdint>

namespace velm {
namespace vendor {

// Instruction numbers.
constexpr int32_t kTakeStill = 10;         // take a still pair: the large image, then the small one
constexpr int32_t kStillAcknowledge = 13;  // a still pair arrived (also sent right after the open)
constexpr int32_t kConfigBlock = 24;       // the device configuration block
constexpr int32_t kBuzzer = 29;            // the buzzer: switch it, or ask its state

constexpr uint8_t kTakeStillPacket[5] = {0x7A, 0x10, 0xA9, 0x00, 0xA7};
constexpr uint8_t kStillAcknowledgePacket[5] = {0x7A, 0x20, 0xA9, 0x00, 0xA7};

// Byte 1 of a zeroed configuration-block request: its size, or its bytes.
constexpr size_t kConfigRequestByte = 1;
constexpr uint8_t kConfigSizeRequest = 0x10;
constexpr uint8_t kConfigDataRequest = 0x20;

// The buzzer's packets are 30 bytes: these 5, then zeros. The answer to
// the state request holds 1 in byte 2 while the buzzer is on.
using BuzzerPacket = std::array<uint8_t, 30>;
constexpr uint8_t kBuzzerOn[5] = {0x7A, 0x40, 0x00, 0x32, 0xFA};
constexpr uint8_t kBuzzerOff[5] = {0x7A, 0x50, 0x00, 0x32, 0xFA};
constexpr uint8_t kBuzzerState[5] = {0x7A, 0x80, 0xBD, 0xB2, 0xA7};
constexpr size_t kBuzzerStateByte = 2;

inline BuzzerPacket MakeBuzzerPacket(const uint8_t (&head)[5])
{
    BuzzerPacket packet{};
    for (size_t i = 0; i < sizeof head; ++i)
        packet[i] = head[i];
    return packet;
}

}  // namespace vendor
}  // namespace velm

#endif  // VELM_VELMPLUGIN_CAMERA_VENDORINSTRUCTIONS_H
