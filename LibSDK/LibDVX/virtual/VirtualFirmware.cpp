/*
 * Checks vendor instruction packets against the model's traits and fixed packet prefixes, and
 * keeps the state an instruction changes between a Send and the Receive that answers it. Still and
 * acknowledge sends are only validated and reported back as a Request. Configuration-block and
 * buzzer reads succeed only after the matching send has armed them. Every refusal is thrown
 * through Fail with a LibDVX result.
 */
#include "virtual/VirtualFirmware.h"

#include "Errors.h"

#include <algorithm>
#include <cstring>

namespace velm::dvx::virt {
namespace {

constexpr int32_t kTakeStill = 10;
constexpr int32_t kAcknowledge = 13;
constexpr int32_t kConfigBlock = 24;
constexpr int32_t kBuzzer = 29;

constexpr uint8_t kTakeStillPacket[] = {0x7A, 0x10, 0xA9, 0x00, 0xA7};
constexpr uint8_t kAcknowledgePacket[] = {0x7A, 0x20, 0xA9, 0x00, 0xA7};
constexpr uint8_t kBuzzerOnPacket[] = {0x7A, 0x40, 0x00, 0x32, 0xFA};
constexpr uint8_t kBuzzerOffPacket[] = {0x7A, 0x50, 0x00, 0x32, 0xFA};
constexpr uint8_t kBuzzerGetPacket[] = {0x7A, 0x80, 0xBD, 0xB2, 0xA7};

constexpr uint8_t kBlockSizeRequest = 0x10;
constexpr uint8_t kBlockDataRequest = 0x20;

template <size_t N>
bool StartsWith(const uint8_t* packet, size_t length, const uint8_t (&expected)[N])
{
    // Only a prefix is compared and bytes past N are ignored: a seven-byte packet whose first five
    // bytes match is accepted, while a four-byte one is refused before any byte is read.
    return length >= N && std::equal(expected, expected + N, packet);
}

}  // namespace

VirtualFirmware::VirtualFirmware(const ModelTraits& traits, std::vector<uint8_t> configBlock)
    : traits_(traits), configBlock_(std::move(configBlock))
{
}

VirtualFirmware::Request VirtualFirmware::Send(int32_t instruction, const uint8_t* packet, size_t length)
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
        Fail(DVX_ERROR_NOT_SUPPORTED);
    }
}

void VirtualFirmware::Receive(int32_t instruction, uint8_t* buffer, size_t length)
{
    switch (instruction) {
    case kConfigBlock:
        FailUnless(traits_.configBlock, DVX_ERROR_NOT_SUPPORTED);
        ReceiveBlock(buffer, length);
        return;
    case kBuzzer:
        FailUnless(traits_.buzzer, DVX_ERROR_NOT_SUPPORTED);
        ReceiveBuzzer(buffer, length);
        return;
    case kTakeStill:
    case kAcknowledge:
        // Stills arrive through the still callback; these only go out.
        FailUnless(traits_.stills, DVX_ERROR_NOT_SUPPORTED);
        Fail(DVX_ERROR_IO);
    default:
        Fail(DVX_ERROR_NOT_SUPPORTED);
    }
}

VirtualFirmware::Request VirtualFirmware::SendStill(int32_t instruction, const uint8_t* packet, size_t length)
{
    FailUnless(traits_.stills, DVX_ERROR_NOT_SUPPORTED);
    if (instruction == kTakeStill) {
        FailUnless(StartsWith(packet, length, kTakeStillPacket), DVX_ERROR_INVALID_ARGUMENT);
        return Request::TakeStill;
    }
    FailUnless(StartsWith(packet, length, kAcknowledgePacket), DVX_ERROR_INVALID_ARGUMENT);
    // Counted only once the packet has been accepted; Acknowledgements reports the running total.
    ++acknowledgements_;
    return Request::Acknowledge;
}

void VirtualFirmware::SendBlock(const uint8_t* packet, size_t length)
{
    FailUnless(traits_.configBlock, DVX_ERROR_NOT_SUPPORTED);
    FailUnless(length >= 2, DVX_ERROR_INVALID_ARGUMENT);
    // The second byte selects the request; the first byte is not checked.
    if (packet[1] == kBlockSizeRequest) {
        transfer_ = BlockTransfer::SizeAsked;
    } else if (packet[1] == kBlockDataRequest) {
        transfer_ = BlockTransfer::Sending;
        // A data request always restarts the transfer from the block's first byte.
        sent_ = 0;
    } else {
        Fail(DVX_ERROR_INVALID_ARGUMENT);
    }
}

void VirtualFirmware::ReceiveBlock(uint8_t* buffer, size_t length)
{
    // Cleared before any check, so the caller's buffer comes back zeroed even when the read then
    // fails.
    std::memset(buffer, 0, length);
    if (transfer_ == BlockTransfer::SizeAsked) {
        FailUnless(length >= 2, DVX_ERROR_INVALID_ARGUMENT);
        // The size goes low byte first, so a 300-byte block answers 44, then 1. The size is
        // answered only once; reading it again needs a new size request.
        buffer[0] = static_cast<uint8_t>(configBlock_.size());
        buffer[1] = static_cast<uint8_t>(configBlock_.size() >> 8);
        transfer_ = BlockTransfer::Idle;
        return;
    }
    FailUnless(transfer_ == BlockTransfer::Sending, DVX_ERROR_IO);
    // Reads hand out the block in pieces of at most length bytes: a 300-byte block read with
    // 256-byte buffers gives 256, then 44, then goes idle, and a further read fails with IO.
    const size_t piece = std::min(length, configBlock_.size() - sent_);
    std::copy_n(configBlock_.begin() + static_cast<std::ptrdiff_t>(sent_), piece, buffer);
    sent_ += piece;
    if (sent_ == configBlock_.size())
        transfer_ = BlockTransfer::Idle;
}

void VirtualFirmware::SendBuzzer(const uint8_t* packet, size_t length)
{
    FailUnless(traits_.buzzer, DVX_ERROR_NOT_SUPPORTED);
    // On and off change the state without arming an answer; only the get packet arms the next
    // Receive.
    if (StartsWith(packet, length, kBuzzerOnPacket))
        buzzerOn_ = true;
    else if (StartsWith(packet, length, kBuzzerOffPacket))
        buzzerOn_ = false;
    else if (StartsWith(packet, length, kBuzzerGetPacket))
        buzzerAnswer_ = BuzzerAnswer::StateAsked;
    else
        Fail(DVX_ERROR_INVALID_ARGUMENT);
}

void VirtualFirmware::ReceiveBuzzer(uint8_t* buffer, size_t length)
{
    // Each get is answered once. The length check comes before the buffer is touched, so a refused
    // read leaves the buffer as it was.
    FailUnless(buzzerAnswer_ == BuzzerAnswer::StateAsked, DVX_ERROR_IO);
    FailUnless(length >= 3, DVX_ERROR_INVALID_ARGUMENT);
    std::memset(buffer, 0, length);
    // The answer echoes the request's first two bytes, then the state.
    buffer[0] = kBuzzerGetPacket[0];
    buffer[1] = kBuzzerGetPacket[1];
    buffer[2] = buzzerOn_ ? 1 : 0;
    buzzerAnswer_ = BuzzerAnswer::None;
}

}  // namespace velm::dvx::virt
