// The maker's vendor instructions on a real camera are requests to one UVC
// extension unit of its firmware. Each instruction has a control selector
// of its own; DVX_SendInstruct is SET_CUR on it and DVX_RecvInstruct is
// GET_CUR. A control has a fixed length (GET_LEN): a shorter packet is sent
// padded with zeros, a longer one is cut, and a receive fills at most the
// control's length of the caller's buffer and zeros the rest.
//
//   instruction   selector   purpose
//   10            0x01       take a still
//   13            0x02       acknowledge a still pair
//   24            0x03       device configuration block
//   29            0x04       buzzer
//
// The unit id is 6 in the maker's firmware; the option "v4l2.xu_unit"
// changes it for cameras that number their units differently.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace velm::dvx::v4l2 {

constexpr uint8_t kDefaultExtensionUnit = 6;

struct ExtensionControl {
    int32_t instruction;
    uint8_t selector;
};

// The selector of an instruction; nothing for an instruction the unit lacks.
std::optional<uint8_t> ExtensionSelector(int32_t instruction);

// The bytes SET_CUR carries for a packet of the caller.
std::vector<uint8_t> FitToControl(const uint8_t* packet, size_t length, size_t controlLength);

// Copies a GET_CUR answer into the caller's buffer (the rest zeroed).
void CopyFromControl(const std::vector<uint8_t>& answer, uint8_t* buffer, size_t length);

// The LibDVX code for a failed UVCIOC_CTRL_QUERY: a camera without the unit
// or the selector answers ENOENT or EINVAL, an unplugged one ENODEV.
int32_t ExtensionErrorCode(int error);

}  // namespace velm::dvx::v4l2
