// A folder only this user can enter, for sockets, lock files and crash
// reports of the running service, and files only this user can read.
#ifndef VELM_LIBSDK_PLATFORM_RUNTIMEDIR_H
#define VELM_LIBSDK_PLATFORM_RUNTIMEDIR_H

#include <string>

namespace velm::platform {

// $TMPDIR/velm when TMPDIR is set, else $XDG_RUNTIME_DIR/velm, else
// /tmp/velm-<uid>; created with mode 0700. An existing one must be a real
// folder (not a symbolic link) owned by this user; group and other rights
// are taken away. Empty on failure, with the reason in *error.
std::string PrivateRuntimeDir(std::string* error = nullptr);

// Opens the file for writing, created with mode 0600 and brought to 0600 if
// it existed; refuses a symbolic link (ELOOP) and anything but a regular
// file (EINVAL), never blocks on a FIFO. The descriptor, or -1 with errno
// kept. The form taking a C string makes only system calls, so a signal
// handler may call it (the other builds a string first).
int CreatePrivateFile(const char* path, bool truncate = true);
int CreatePrivateFile(const std::string& path, bool truncate = true);

// A regular file (not a link), owned by this user, mode exactly 0600.
bool IsPrivateFile(const std::string& path);

}  // namespace velm::platform

#endif  // VELM_LIBSDK_PLATFORM_RUNTIMEDIR_H
