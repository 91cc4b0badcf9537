// What is said on the PIN pad's line (README.md): the entry the host
// starts, and the pad's frames as the key callback reports them.
#ifndef VELM_LIBSDK_LIBPIN_PADPROTOCOL_H
#define VELM_LIBSDK_LIBPIN_PADPROTOCOL_H

#include <cstdint>
#include <string>
#include <string_view>

namespace velm::pin {

// The mask of PIN_OpenDevice, taken apart and brought into range.
struct EntryOptions {
    int maxDigits = 6;
    int timeoutSeconds = 30;
    bool functionKeys = false;
    bool echo = true;
};
EntryOptions OptionsOf(uint32_t mask);

// Host to pad: start an entry, cancel it.
std::string StartBody(const EntryOptions& options);
constexpr std::string_view kCancelBody = "X";
// The pad's answers to them.
constexpr std::string_view kStartTaken = "AE";
constexpr std::string_view kStartRefused = "NE";
constexpr std::string_view kCancelTaken = "AX";

// A frame from the pad as the callback reports it.
struct PadReport {
    enum Kind {
        kIgnored,  // an answer to the host, or a body this library does not know
        kKey,      // a key; the entry goes on
        kEnd,      // the entry is over (complete, cancelled or timed out)
    };
    Kind kind = kIgnored;
    int32_t flag = 0;  // pin_flag
    std::u16string text;
};
// fnKeys: whether the entry reports function keys.
PadReport ReportOf(std::string_view body, bool fnKeys);

// The pad's device: $VELM_PINPAD when set (an absolute path, or "comN" for
// the device of COM port N), else PINPAD in the COM port folder
// ($VELM_COM_DIR, else /dev/velm). Empty when $VELM_PINPAD names neither.
std::string PadDevicePath();

}  // namespace velm::pin

#endif  // VELM_LIBSDK_LIBPIN_PADPROTOCOL_H
