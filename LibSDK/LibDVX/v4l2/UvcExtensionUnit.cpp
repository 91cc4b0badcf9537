#include "v4l2/UvcExtensionUnit.h"

#include "common/HexDigit.h"
#include "common/LibDVX.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace velm::dvx::v4l2 {
namespace {

// USB and UVC descriptor codes.
constexpr uint8_t kInterfaceDescriptor = 0x04;
constexpr uint8_t kClassInterfaceDescriptor = 0x24;
constexpr uint8_t kVideoClass = 0x0E;
constexpr uint8_t kVideoControlSubclass = 0x01;
constexpr uint8_t kExtensionUnitSubtype = 0x06;
constexpr size_t kInterfaceLength = 9;
// bLength, bDescriptorType, bDescriptorSubtype, bUnitID, guidExtensionCode
// and at least bNumControls, bNrInPins, bControlSize, iExtension.
constexpr size_t kExtensionUnitMinimum = 24;

std::string Describe(const char* text, int unit)
{
    std::string line = text;
    const size_t at = line.find("%d");
    if (at != std::string::npos)
        line.replace(at, 2, std::to_string(unit));
    return line;
}

}  // namespace

std::optional<Guid> GuidBytes(const std::string& text)
{
    if (text.size() != 36)
        return std::nullopt;
    std::vector<uint8_t> bytes;
    for (size_t at = 0; at < text.size();) {
        if (text[at] == '-') {
            ++at;
            continue;
        }
        if (at + 1 >= text.size())
            return std::nullopt;
        const int high = HexDigitValue(text[at]);
        const int low = HexDigitValue(text[at + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes.push_back(static_cast<uint8_t>(high * 16 + low));
        at += 2;
    }
    if (bytes.size() != 16)
        return std::nullopt;
    Guid guid;
    std::copy(bytes.begin(), bytes.end(), guid.begin());
    std::reverse(guid.begin(), guid.begin() + 4);
    std::reverse(guid.begin() + 4, guid.begin() + 6);
    std::reverse(guid.begin() + 6, guid.begin() + 8);
    return guid;
}

std::optional<uint8_t> FindExtensionUnit(const std::vector<uint8_t>& descriptors, const Guid& guid, int interfaceNumber)
{
    int interface = -1;
    bool videoControl = false;
    for (size_t at = 0; at + 2 <= descriptors.size();) {
        const size_t length = descriptors[at];
        if (length < 2 || length > descriptors.size() - at)
            break;
        const uint8_t* d = descriptors.data() + at;
        if (d[1] == kInterfaceDescriptor && length >= kInterfaceLength) {
            interface = d[2];
            videoControl = d[5] == kVideoClass && d[6] == kVideoControlSubclass;
        } else if (d[1] == kClassInterfaceDescriptor && videoControl && length >= kExtensionUnitMinimum &&
                   d[2] == kExtensionUnitSubtype && (interfaceNumber < 0 || interface == interfaceNumber) &&
                   std::memcmp(d + 4, guid.data(), guid.size()) == 0) {
            return d[3];
        }
        at += length;
    }
    return std::nullopt;
}

std::optional<uint8_t> VendorUnitAccess::SelectorOf(int32_t instruction) const
{
    const uint8_t selector = facts.SelectorOf(instruction);
    if (unit == 0 || selector == 0)
        return std::nullopt;
    return selector;
}

VendorUnitAccess ResolveVendorUnit(const VendorUnit& facts, uint8_t optionUnit, const std::vector<uint8_t>& descriptors,
                                   int interfaceNumber)
{
    VendorUnitAccess access;
    access.facts = facts;
    if (!facts.Present()) {
        access.how = "the device-model table names no vendor unit for its model";
        return access;
    }
    if (optionUnit != 0) {
        access.unit = optionUnit;
        access.how = Describe("unit %d, as the option v4l2.xu_unit says", optionUnit);
        return access;
    }
    if (!facts.guid.empty()) {
        const std::optional<Guid> guid = GuidBytes(facts.guid);
        const std::optional<uint8_t> found =
            guid ? FindExtensionUnit(descriptors, *guid, interfaceNumber) : std::nullopt;
        if (found && *found != 0) {
            access.unit = *found;
            access.how = Describe("unit %d, found by its GUID ", *found) + facts.guid;
            return access;
        }
        if (facts.unit == 0) {
            access.how = "its USB descriptors hold no unit " + facts.guid;
            return access;
        }
        access.unit = static_cast<uint8_t>(facts.unit);
        access.how =
            Describe("unit %d of the device-model table (its descriptors hold no unit ", facts.unit) + facts.guid + ")";
        return access;
    }
    access.unit = static_cast<uint8_t>(facts.unit);
    access.how = Describe("unit %d of the device-model table", facts.unit);
    return access;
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
