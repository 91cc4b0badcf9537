// The vendor-instruction side of the simulated camera's firmware: it checks
// the packets the maker's cameras understand and keeps what they change
// (buzzer, the configuration-block transfer). Taking the still itself is
// the camera's business; Send only says that one was asked for.
#ifndef VELM_SIM_CAMERA_DEVICE_CAMERAFIRMWARE_H
#define VELM_SIM_CAMERA_DEVICE_CAMERAFIRMWARE_H

#include "device/ModelTraits.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <vector>

namespace velm::sim::camera {

// Why the firmware turns an instruction down, as the camera's answer on the
// bus says it; the camera library maps each to its own result.
enum class Refusal {
    NotSupported,     // the model lacks the instruction (or the vendor unit)
    BadPacket,        // a packet the firmware does not understand
    NothingToAnswer,  // a read before anything was asked that has an answer
};

class FirmwareRefusal : public std::exception {
public:
    explicit FirmwareRefusal(Refusal reason) noexcept : reason_(reason) {}
    Refusal Reason() const noexcept { return reason_; }
    const char* what() const noexcept override { return "the camera firmware refuses the instruction"; }

private:
    Refusal reason_;
};

class CameraFirmware {
public:
    enum class Request { None, TakeStill, Acknowledge };

    CameraFirmware(const ModelTraits& traits, std::vector<uint8_t> configBlock);

    // Throws FirmwareRefusal: NotSupported for an instruction the model
    // lacks, BadPacket for a packet it does not understand.
    Request Send(int32_t instruction, const uint8_t* packet, size_t length);
    // Throws FirmwareRefusal NothingToAnswer when nothing was asked that has an answer.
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

}  // namespace velm::sim::camera

#endif  // VELM_SIM_CAMERA_DEVICE_CAMERAFIRMWARE_H
