// What the administrator decides about the reader, read at every open:
//   hid_root = /folder       where /sys and /dev of the reader are found
//                             ($VELM_HID_ROOT first, the service publishes it)
//   hid_frame_log = all      every frame sent and answer received, in
//                             KT915P03_LOG.log in the private runtime folder
//   hid_frame_log = errors   the same without the answers of success
// The frame log is switched on from the administrator's settings file only
// (root's, writable by root alone), never by a file a user can create.
#ifndef VELM_KT915P03_SDK_HARVEX_SUPPORT_READERSETTINGS_H
#define VELM_KT915P03_SDK_HARVEX_SUPPORT_READERSETTINGS_H

#include <string>
#include <sys/types.h>

namespace velm::harvex {

enum class FrameLogMode { kOff, kAll, kErrors };

struct ReaderSettings {
    std::string root;  // "" for /; never ends with '/'
    FrameLogMode frameLog = FrameLogMode::kOff;

    // From $VELM_HID_ROOT and the settings file at `path` when it belongs to
    // `owner` and only `owner` may change it; defaults for what is missing.
    static ReaderSettings Read(const std::string& path, uid_t owner);
    // The package's settings file, which root keeps.
    static ReaderSettings ReadSystem();
};

}  // namespace velm::harvex

#endif  // VELM_KT915P03_SDK_HARVEX_SUPPORT_READERSETTINGS_H
