// The vendor-instruction side of the simulated camera's firmware: it checks
// the packets the maker's cameras understand and keeps what they change
// (buzzer, the configuration-block transfer). Taking the still itself is
// the camera's business; Send only says that one was asked for.
#pragma once

#include "virtual/ModelTraits.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace velm::dvx::virt {

class VirtualFirmware {
public:
    enum class Request { None, TakeStill, Acknowledge };

    VirtualFirmware(const ModelTraits& traits, std::vector<uint8_t> configBlock);

    // Throws DvxFailure: NOT_SUPPORTED for an instruction the model lacks,
    // INVALID_ARGUMENT for a packet it does not understand.
    Request Send(int32_t instruction, const uint8_t* packet, size_t length);
    // Throws DvxFailure IO when nothing was asked that has an answer.
    void Receive(int32_t instruction, uint8_t* buffer, size_t length);

    bool BuzzerOn() const { return buzzerOn_; }
    int32_t Acknowledgements() const { return acknowledgements_; }

private:
    enum class BlockTransfer { Idle, SizeAsked, Sending };
    enum class BuzzerAnswer { None, StateAsked };

    Request SendStill(int32_t instruction, const uint8_t* packet, size_t length);
    void SendBlock(const uint8_t* packet, size_t length);
    void SendBuzzer(const uint8_t* packet, size_t length);
    void ReceiveBlock(uint8_t* buffer, size_t length);
    void ReceiveBuzzer(uint8_t* buffer, size_t length);

    const ModelTraits traits_;
    const std::vector<uint8_t> configBlock_;
    BlockTransfer transfer_ = BlockTransfer::Idle;
    size_t sent_ = 0;
    BuzzerAnswer buzzerAnswer_ = BuzzerAnswer::None;
    bool buzzerOn_ = false;
    int32_t acknowledgements_ = 0;
};

}  // namespace velm::dvx::virt
