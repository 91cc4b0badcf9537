#include "v4l2/UvcExtensionUnit.h"

#include "common/LibDVX.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace velm::dvx::v4l2 {
namespace {

constexpr ExtensionControl kExtensionControls[] = {
    {10, 0x01},
    {13, 0x02},
    {24, 0x03},
    {29, 0x04},
};

}  // namespace

std::optional<uint8_t> ExtensionSelector(int32_t instruction)
{
    for (const ExtensionControl& control : kExtensionControls)
        if (control.instruction == instruction)
            return control.selector;
    return std::nullopt;
}

std::vector<uint8_t> FitToControl(const uint8_t* packet, size_t length, size_t controlLength)
{
    std::vector<uint8_t> bytes(controlLength, 0);
    std::copy_n(packet, std::min(length, controlLength), bytes.begin());
    return bytes;
}

void CopyFromControl(const std::vector<uint8_t>& answer, uint8_t* buffer, size_t length)
{
    const size_t copied = std::min(length, answer.size());
    std::copy_n(answer.begin(), copied, buffer);
    std::memset(buffer + copied, 0, length - copied);
}

int32_t ExtensionErrorCode(int error)
{
    switch (error) {
    case ENOENT:
    case EINVAL:
    case ENOTTY:
        return DVX_ERROR_NOT_SUPPORTED;
    case ENODEV:
        return DVX_ERROR_NO_DEVICE;
    case ETIMEDOUT:
        return DVX_ERROR_TIMEOUT;
    case ENOMEM:
        return DVX_ERROR_OUT_OF_MEMORY;
    default:
        return DVX_ERROR_IO;
    }
}

}  // namespace velm::dvx::v4l2
