/*
 * Picks a per-user runtime folder from the environment, creates it with mode 0700, and checks it
 * through an open descriptor before returning its path. It also opens and checks files at mode
 * 0600. PrivateRuntimeDir calls RuntimeDirPath, then mkdir, then MakeFolderPrivate, in that order.
 * An existing folder is accepted only after the descriptor checks pass. CreatePrivateFile and
 * IsPrivateFile apply the same owner-and-mode rule to single files: the first opens the file and
 * repairs its mode, the second only inspects.
 */
#include "platform/RuntimeDir.h"

#include "platform/Messages.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velm::platform {

namespace {
// Both modes are compared with st_mode & 07777, so a setuid, setgid or sticky bit also counts as a
// mismatch.
constexpr mode_t kPrivateFolderMode = 0700;
constexpr mode_t kPrivateFileMode = 0600;

std::string RuntimeDirPath()
{
    // The first variable with a non-empty value wins, and TMPDIR is checked before
    // XDG_RUNTIME_DIR. An empty value counts as unset.
    for (const char* variable : {"TMPDIR", "XDG_RUNTIME_DIR"}) {
        const char* base = getenv(variable);
        if (base != nullptr && base[0] != '\0')
            return std::string(base) + "/velm";
    }
    // With neither variable set, the effective uid keeps users apart in a shared /tmp; uid 1000
    // gives /tmp/velm-1000.
    return "/tmp/velm-" + std::to_string(geteuid());
}

std::string Describe(const char* what, const std::string& path, int error = 0)
{
    std::string text = std::string(what) + ": " + path;
    // An error of 0 means there is no errno to report, so no strerror text is added.
    if (error != 0)
        text += std::string(" (") + strerror(error) + ")";
    return text;
}

// Checks and tightens the folder through a descriptor, so that the folder
// checked is the folder changed even if the path is swapped meanwhile.
bool MakeFolderPrivate(const std::string& path, std::string* reason)
{
    // O_NOFOLLOW makes open fail on a symbolic link and O_DIRECTORY on anything but a folder. The
    // lstat below only picks which message to give.
    int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        // errno is saved first because lstat may overwrite it.
        int error = errno;
        struct stat link {};
        if (lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode))
            *reason = Describe(messages::kRuntimeDirIsLink, path);
        else if (error == ENOTDIR)
            *reason = Describe(messages::kRuntimeDirNotFolder, path);
        else
            *reason = Describe(messages::kRuntimeDirOpenFailed, path, error);
        return false;
    }
    struct stat info {};
    bool ok = false;
    if (fstat(fd, &info) != 0)
        *reason = Describe(messages::kRuntimeDirOpenFailed, path, errno);
    else if (info.st_uid != geteuid())
        *reason = Describe(messages::kRuntimeDirForeignOwner, path);
    else if ((info.st_mode & 07777) != kPrivateFolderMode && fchmod(fd, kPrivateFolderMode) != 0)
        *reason = Describe(messages::kRuntimeDirChmodFailed, path, errno);
    else
        ok = true;
    close(fd);
    return ok;
}
}  // namespace

std::string PrivateRuntimeDir(std::string* error)
{
    std::string path = RuntimeDirPath();
    std::string reason;
    // EEXIST is not an error here: an existing folder goes on to MakeFolderPrivate, which enforces
    // owner and mode for it.
    if (mkdir(path.c_str(), kPrivateFolderMode) != 0 && errno != EEXIST)
        reason = Describe(messages::kRuntimeDirCreateFailed, path, errno);
    else if (MakeFolderPrivate(path, &reason))
        return path;
    // The reason is copied out only on failure, and a null error pointer simply drops it.
    if (error != nullptr)
        *error = reason;
    return {};
}

int CreatePrivateFile(const std::string& path, bool truncate)
{
    return CreatePrivateFile(path.c_str(), truncate);
}

int CreatePrivateFile(const char* path, bool truncate)
{
    // O_NONBLOCK keeps open from hanging on a FIFO, which the S_ISREG check then refuses. O_TRUNC
    // is added only when truncate is set.
    int flags = O_CREAT | O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | (truncate ? O_TRUNC : 0);
    int fd = open(path, flags, kPrivateFileMode);
    if (fd < 0)
        return -1;
    struct stat info {};
    int error = 0;
    if (fstat(fd, &info) != 0)
        error = errno;
    else if (!S_ISREG(info.st_mode))
        error = EINVAL;
    else if ((info.st_mode & 07777) != kPrivateFileMode && fchmod(fd, kPrivateFileMode) != 0)
        error = errno;
    // errno is set again after close, which may change it, so the caller sees why the check
    // failed.
    if (error != 0) {
        close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

bool IsPrivateFile(const std::string& path)
{
    struct stat info {};
    // lstat does not follow a symbolic link, so a link fails S_ISREG. Nothing is repaired here,
    // unlike in CreatePrivateFile.
    return lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid() &&
           (info.st_mode & 07777) == kPrivateFileMode;
}

}  // namespace velm::platform
