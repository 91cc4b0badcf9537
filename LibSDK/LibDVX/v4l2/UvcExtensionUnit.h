// The maker's vendor instructions on a real camera are requests to one UVC
// extension unit of its firmware. The device-model table says, per model,
// which unit carries them (by its GUID, looked up in the camera's USB
// descriptors, or by its unit id) and which control selector each
// instruction uses; DVX_SendInstruct is SET_CUR on that selector and
// DVX_RecvInstruct is GET_CUR. A control has a fixed length (GET_LEN): a
// shorter packet is sent padded with zeros, a longer one is cut, and a
// receive fills at most the control's length of the caller's buffer and
// zeros the rest.
//
// The option "v4l2.xu_unit" puts every model's unit at that id instead.
#ifndef VELM_LIBSDK_LIBDVX_V4L2_UVCEXTENSIONUNIT_H
#define VELM_LIBSDK_LIBDVX_V4L2_UVCEXTENSIONUNIT_H

#include "common/DeviceModelTable.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velm::dvx::v4l2 {

using Guid = std::array<uint8_t, 16>;

// The 16 bytes of "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx" as a USB
// descriptor holds them (the first three groups little-endian).
std::optional<Guid> GuidBytes(const std::string& text);

// The id of the extension unit with that GUID in a device's raw USB
// descriptors, looked for in the video control interface of that number
// (-1: any); nothing when there is none. Bounded by the bytes given.
std::optional<uint8_t> FindExtensionUnit(const std::vector<uint8_t>& descriptors, const Guid& guid,
                                         int interfaceNumber);

// The vendor unit of one open camera: the table's facts and where the unit is.
struct VendorUnitAccess {
    VendorUnit facts;
    uint8_t unit = 0;  // 0: the camera has no vendor unit that can be used
    std::string how;   // for the log line: how the unit was found, or why not

    // The selector of an instruction; nothing when it cannot be sent.
    std::optional<uint8_t> SelectorOf(int32_t instruction) const;
};

// Finds the unit of a camera from the table's facts, the option's unit id
// (0: none) and the camera's descriptors.
VendorUnitAccess ResolveVendorUnit(const VendorUnit& facts, uint8_t optionUnit, const std::vector<uint8_t>& descriptors,
                                   int interfaceNumber);

// The bytes SET_CUR carries for a packet of the caller.
std::vector<uint8_t> FitToControl(const uint8_t* packet, size_t length, size_t controlLength);

// Copies a GET_CUR answer into the caller's buffer (the rest zeroed).
void CopyFromControl(const std::vector<uint8_t>& answer, uint8_t* buffer, size_t length);

// The LibDVX code for a failed UVCIOC_CTRL_QUERY: a camera without the unit
// or the selector answers ENOENT or EINVAL, an unplugged one ENODEV.
int32_t ExtensionErrorCode(int error);

}  // namespace velm::dvx::v4l2

#endif  // VELM_LIBSDK_LIBDVX_V4L2_UVCEXTENSIONUNIT_H
