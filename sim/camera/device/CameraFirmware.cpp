/*
 * Simulates the vendor instructions: Send checks an outgoing packet against fixed byte patterns
 * and records what it asks for, and Receive answers a read from what an earlier Send left behind.
 * The configuration block takes two exchanges: a size request answered by a two-byte size, then a
 * data request answered in pieces until the whole block has gone out. The buzzer is set on or off
 * by Send, or its state is asked for and then read once. Every refusal is a thrown
 * FirmwareRefusal.
 */
#include "device/CameraFirmware.h"

#include <algorithm>
#include <cstring>

namespace velm::sim::camera {
namespace {

// The instructions and packets as the camera understands them: the
// simulator's own copy, kept apart from the service's
// (VelmPlugin/camera/VendorInstructions.h), so that each checks the other.
constexpr int32_t kTakeStill = 10;
constexpr int32_t kAcknowledge = 13;
constexpr int32_t kConfigBlock = 24;
constexpr int32_t kBuzzer = 29;

constexpr uint8_t kTakeStillPacket[] = {0x7A, 0x10, 0xA9, 0x00, 0xA7};
constexpr uint8_t kAcknowledgePacket[] = {0x7A, 0x20, 0xA9, 0x00, 0xA7};
constexpr uint8_t kBuzzerOnPacket[] = {0x7A, 0x40, 0x00, 0x32, 0xFA};
constexpr uint8_t kBuzzerOffPacket[] = {0x7A, 0x50, 0x00, 0x32, 0xFA};
constexpr uint8_t kBuzzerGetPacket[] = {0x7A, 0x80, 0xBD, 0xB2, 0xA7};

// The second byte of a configuration-block packet picks the request; its other bytes are not
// checked.
constexpr uint8_t kBlockSizeRequest = 0x10;
constexpr uint8_t kBlockDataRequest = 0x20;

// Being noreturn lets Send's default case end without a return value and Receive's still case end
// without falling through.
[[noreturn]] void Refuse(Refusal reason)
{
    throw FirmwareRefusal(reason);
}

void RefuseUnless(bool condition, Refusal reason)
{
    if (!condition)
        Refuse(reason);
}

// A longer packet matches when its first N bytes do; a shorter one fails without being read past
// its end.
template <size_t N>
bool StartsWith(const uint8_t* packet, size_t length, const uint8_t (&expected)[N])
{
    return length >= N && std::equal(expected, expected + N, packet);
}

}  // namespace

CameraFirmware::CameraFirmware(const ModelTraits& traits, std::vector<uint8_t> configBlock)
    : traits_(traits), configBlock_(std::move(configBlock))
{
}

CameraFirmware::Request CameraFirmware::Send(int32_t instruction, const uint8_t* packet, size_t length)
{
    switch (instruction) {
    case kTakeStill:
    case kAcknowledge:
        return SendStill(instruction, packet, length);
    case kConfigBlock:
        SendBlock(packet, length);
        return Request::None;
    case kBuzzer:
        SendBuzzer(packet, length);
        return Request::None;
    default:
        Refuse(Refusal::NotSupported);
    }
}

// Still and acknowledge reads are refused as unsupported on a model without stills, otherwise as
// having nothing to answer.
void CameraFirmware::Receive(int32_t instruction, uint8_t* buffer, size_t length)
{
    switch (instruction) {
    case kConfigBlock:
        RefuseUnless(traits_.configBlock, Refusal::NotSupported);
        ReceiveBlock(buffer, length);
        return;
    case kBuzzer:
        RefuseUnless(traits_.buzzer, Refusal::NotSupported);
        ReceiveBuzzer(buffer, length);
        return;
    case kTakeStill:
    case kAcknowledge:
        // Stills arrive through the still callback; these only go out.
        RefuseUnless(traits_.stills, Refusal::NotSupported);
        Refuse(Refusal::NothingToAnswer);
    default:
        Refuse(Refusal::NotSupported);
    }
}

// Only a well-formed acknowledge is counted; Status reports the count.
CameraFirmware::Request CameraFirmware::SendStill(int32_t instruction, const uint8_t* packet, size_t length)
{
    RefuseUnless(traits_.stills, Refusal::NotSupported);
    if (instruction == kTakeStill) {
        RefuseUnless(StartsWith(packet, length, kTakeStillPacket), Refusal::BadPacket);
        return Request::TakeStill;
    }
    RefuseUnless(StartsWith(packet, length, kAcknowledgePacket), Refusal::BadPacket);
    ++acknowledgements_;
    return Request::Acknowledge;
}

// A data request restarts the transfer from byte 0, even in the middle of one.
void CameraFirmware::SendBlock(const uint8_t* packet, size_t length)
{
    RefuseUnless(traits_.configBlock, Refusal::NotSupported);
    RefuseUnless(length >= 2, Refusal::BadPacket);
    if (packet[1] == kBlockSizeRequest) {
        transfer_ = BlockTransfer::SizeAsked;
    } else if (packet[1] == kBlockDataRequest) {
        transfer_ = BlockTransfer::Sending;
        sent_ = 0;
    } else {
        Refuse(Refusal::BadPacket);
    }
}

// The size goes low byte first: a 300-byte block reads as 0x2C 0x01, and the next read needs a new
// request. Data then comes in pieces of at most length bytes: 128-byte reads get 128, 128 and 44,
// the rest of the last buffer left zero, then the transfer returns to idle.
void CameraFirmware::ReceiveBlock(uint8_t* buffer, size_t length)
{
    std::memset(buffer, 0, length);
    if (transfer_ == BlockTransfer::SizeAsked) {
        RefuseUnless(length >= 2, Refusal::BadPacket);
        buffer[0] = static_cast<uint8_t>(configBlock_.size());
        buffer[1] = static_cast<uint8_t>(configBlock_.size() >> 8);
        transfer_ = BlockTransfer::Idle;
        return;
    }
    RefuseUnless(transfer_ == BlockTransfer::Sending, Refusal::NothingToAnswer);
    const size_t piece = std::min(length, configBlock_.size() - sent_);
    std::copy_n(configBlock_.begin() + static_cast<std::ptrdiff_t>(sent_), piece, buffer);
    sent_ += piece;
    if (sent_ == configBlock_.size())
        transfer_ = BlockTransfer::Idle;
}

// On and off change the state at once and leave nothing to read; only a get arms one answer.
void CameraFirmware::SendBuzzer(const uint8_t* packet, size_t length)
{
    RefuseUnless(traits_.buzzer, Refusal::NotSupported);
    if (StartsWith(packet, length, kBuzzerOnPacket))
        buzzerOn_ = true;
    else if (StartsWith(packet, length, kBuzzerOffPacket))
        buzzerOn_ = false;
    else if (StartsWith(packet, length, kBuzzerGetPacket))
        buzzerAnswer_ = BuzzerAnswer::StateAsked;
    else
        Refuse(Refusal::BadPacket);
}

// The answer is used up, so a second read without a new get is refused.
void CameraFirmware::ReceiveBuzzer(uint8_t* buffer, size_t length)
{
    RefuseUnless(buzzerAnswer_ == BuzzerAnswer::StateAsked, Refusal::NothingToAnswer);
    RefuseUnless(length >= 3, Refusal::BadPacket);
    std::memset(buffer, 0, length);
    // The answer echoes the request's first two bytes, then the state.
    buffer[0] = kBuzzerGetPacket[0];
    buffer[1] = kBuzzerGetPacket[1];
    buffer[2] = buzzerOn_ ? 1 : 0;
    buzzerAnswer_ = BuzzerAnswer::None;
}

}  // namespace velm::sim::camera
