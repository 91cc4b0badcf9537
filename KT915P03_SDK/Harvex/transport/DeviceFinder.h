// Finds the reader among the HID devices by the USB ids in sysfs, below the
// root folder (`hid_root`, else /):
//   <root>/sys/class/hidraw/hidrawN/device/uevent       HID_ID=0003:0000000C:0000261A
//   <root>/sys/class/hidraw/hidrawN/device/report_descriptor
//   <root>/sys/class/input/eventN/device/uevent         PRODUCT=3/c/261a/110
// and opens it as <root>/dev/hidrawN, its keyboard as <root>/dev/input/eventN.
// Nothing else is opened: no other vendor's device, and not the reader's own
// keyboard interface for card commands.
#ifndef VELM_KT915P03_SDK_HARVEX_TRANSPORT_DEVICEFINDER_H
#define VELM_KT915P03_SDK_HARVEX_TRANSPORT_DEVICEFINDER_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace velm::harvex {

struct UsbIds {
    uint32_t bus = 0;
    uint32_t vendor = 0;
    uint32_t product = 0;
};

// HID_ID=bus:vendor:product (hexadecimal) in a HID device's uevent text.
bool ParseHidId(const std::string& uevent, UsbIds* ids);
// PRODUCT=bus/vendor/product/version (hexadecimal) in an input device's uevent text.
bool ParseInputProduct(const std::string& uevent, UsbIds* ids);
// A USB device with the reader's ids, either way round.
bool IsReaderIds(const UsbIds& ids);

// True when the report descriptor's first application collection is a
// keyboard, keypad, mouse or pointer: an interface for typing or pointing,
// never for card commands. False for anything else, an empty descriptor
// included.
bool IsInputCollection(const uint8_t* descriptor, size_t size);

// The device nodes of the readers' command interfaces, in the order of
// their numbers, at most names::kMaxReaders.
std::vector<std::string> FindReaders(const std::string& root);
// The event nodes of the readers' keyboards, in the order of their numbers.
std::vector<std::string> FindReaderKeyboards(const std::string& root);

}  // namespace velm::harvex

#endif  // VELM_KT915P03_SDK_HARVEX_TRANSPORT_DEVICEFINDER_H
