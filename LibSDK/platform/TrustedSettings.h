// Settings that may switch on diagnostics holding card data or move where
// devices are looked for are taken only from a file that no one but the
// administrator can change: the file and the folder holding it belong to
// root (or the owner given) and are writable by no one else.
#ifndef VELM_LIBSDK_PLATFORM_TRUSTEDSETTINGS_H
#define VELM_LIBSDK_PLATFORM_TRUSTEDSETTINGS_H

#include "platform/Settings.h"

#include <cstddef>
#include <string>
#include <sys/types.h>

namespace velm::platform {

// The package's settings file, as the administrator keeps it.
constexpr const char* kSystemSettingsFile = "/etc/velmplugin/VelmPlugin.conf";

// Loads `path` into *settings when it is a regular file owned by `owner`,
// not writable by group or others, in a folder of the same kind. False
// with the reason otherwise (a missing file included); *settings is then
// left empty.
bool LoadTrustedSettings(const std::string& path, Settings* settings, std::string* error, uid_t owner = 0);

// The whole text of `path` under the same rules (at most `limit` bytes);
// false with the reason, and *text empty, otherwise.
bool ReadTrustedFile(const std::string& path, std::string* text, std::string* error, uid_t owner = 0,
                     size_t limit = 1 << 20);

}  // namespace velm::platform

#endif  // VELM_LIBSDK_PLATFORM_TRUSTEDSETTINGS_H
