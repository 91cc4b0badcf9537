// Where the program and its libraries live, so that settings and helper
// files are found beside them wherever the package was installed.
#ifndef VELM_LIBSDK_PLATFORM_MODULEPATH_H
#define VELM_LIBSDK_PLATFORM_MODULEPATH_H

#include <string>

namespace velm::platform {

// Absolute path of the shared object or executable holding the address;
// empty when no loaded module holds it.
std::string ModulePathOf(const void* addressInModule);

// Absolute path of the running executable; empty if /proc is missing.
std::string ExecutablePath();

// The path cut at its last '/', the separator removed ("/opt/velm/x.so"
// gives "/opt/velm", "/x" gives ""); a path without '/' is returned as is.
std::string DirectoryOf(const std::string& path);

// Creates every missing folder along the path (mode 0755, less the umask),
// stopping at the first that cannot be made. True when the whole path
// exists as folders afterwards.
bool CreateFolderTree(const std::string& folder);

}  // namespace velm::platform

#endif  // VELM_LIBSDK_PLATFORM_MODULEPATH_H
