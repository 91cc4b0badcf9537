/*
 * Builds the reader settings anew on each call: the root folder comes from $VELM_HID_ROOT when it
 * is set and not empty, otherwise from the settings file, while the frame log mode comes from that
 * file alone.
 */
#include "support/ReaderSettings.h"

#include "support/Names.h"

#include "platform/TrustedSettings.h"

#include <cstdlib>

namespace velm::harvex {

namespace {
std::string WithoutTrailingSlashes(std::string path)
{
    // Trailing slashes are removed so that joining names such as /sys/class/hidraw never doubles
    // one; "/" and "//" both become "".
    while (!path.empty() && path.back() == '/')
        path.pop_back();
    return path;
}
}  // namespace

ReaderSettings ReaderSettings::Read(const std::string& path, uid_t owner)
{
    ReaderSettings result;
    platform::Settings file;
    std::string error;
    platform::LoadTrustedSettings(path, &file, &error, owner);  // a missing file leaves the defaults
    const char* variable = getenv(names::kRootVariable);
    result.root = WithoutTrailingSlashes(
        variable != nullptr && variable[0] != '\0' ? std::string(variable) : file.Get(names::kRootSetting, ""));
    // Any value other than all or errors, including none at all, leaves the mode at kOff.
    std::string log = file.Get(names::kFrameLogSetting, "");
    if (log == names::kFrameLogAll)
        result.frameLog = FrameLogMode::kAll;
    else if (log == names::kFrameLogErrors)
        result.frameLog = FrameLogMode::kErrors;
    return result;
}

ReaderSettings ReaderSettings::ReadSystem()
{
    return Read(platform::kSystemSettingsFile, 0);
}

}  // namespace velm::harvex
