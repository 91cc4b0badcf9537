// Names Harvex uses outside itself: settings, variables, files and the
// places of the reader's device nodes below the root folder.
#ifndef VELM_KT915P03_SDK_HARVEX_SUPPORT_NAMES_H
#define VELM_KT915P03_SDK_HARVEX_SUPPORT_NAMES_H

#include <cstdint>

namespace velm::harvex::names {

// Settings (in the administrator's settings file) and the variable that
// the service publishes for the first, or tests and simulators set.
constexpr const char* kRootSetting = "hid_root";
constexpr const char* kRootVariable = "VELM_HID_ROOT";
constexpr const char* kFrameLogSetting = "hid_frame_log";
constexpr const char* kFrameLogAll = "all";
constexpr const char* kFrameLogErrors = "errors";

// The frame log, in the private runtime folder.
constexpr const char* kFrameLogFile = "KT915P03_LOG.log";

// Below the root folder.
constexpr const char* kHidrawClass = "/sys/class/hidraw";
constexpr const char* kHidrawPrefix = "hidraw";
constexpr const char* kInputClass = "/sys/class/input";
constexpr const char* kEventPrefix = "event";
constexpr const char* kDeviceUevent = "/device/uevent";
constexpr const char* kDeviceDescriptor = "/device/report_descriptor";
constexpr const char* kDevFolder = "/dev/";
constexpr const char* kInputDevFolder = "/dev/input/";

// The reader's USB ids; units are known to report them either way round.
constexpr uint32_t kReaderVendor = 0x000C;
constexpr uint32_t kReaderProduct = 0x261A;
constexpr uint32_t kUsbBus = 0x0003;

// At most this many readers are considered.
constexpr int kMaxReaders = 10;

}  // namespace velm::harvex::names

#endif  // VELM_KT915P03_SDK_HARVEX_SUPPORT_NAMES_H
