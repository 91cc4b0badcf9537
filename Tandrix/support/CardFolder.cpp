/*
 * Keeps the driver's card files in an owner-only folder under the private runtime folder.
 * CardFolder makes or reuses that folder on every call and checks it through a descriptor.
 * CardFilePath builds on CardFolder, so each path it returns has just passed that check. Writing
 * removes any old file before platform::WritePrivateFile creates the new one. Reading rejects
 * links, non-regular files, other owners' files and files of the wrong size.
 */
#include "support/CardFolder.h"

#include "platform/FileBytes.h"
#include "platform/RuntimeDir.h"
#include "support/Names.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velm::tandrix {

namespace {
constexpr mode_t kFolderMode = 0700;
constexpr mode_t kFileMode = 0600;

// Checked through a descriptor, so the folder checked is the one used.
bool MakePrivateFolder(const std::string& path)
{
    // An existing folder is accepted here but still goes through the checks below.
    if (mkdir(path.c_str(), kFolderMode) != 0 && errno != EEXIST)
        return false;
    // O_NOFOLLOW makes a link in the folder's place fail to open, and O_DIRECTORY refuses a plain
    // file.
    int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info {};
    // The owner must be the effective user. fchmod runs only when the mode is not already 0700.
    bool ok = fstat(fd, &info) == 0 && info.st_uid == geteuid() &&
              ((info.st_mode & 07777) == kFolderMode || fchmod(fd, kFolderMode) == 0);
    close(fd);
    return ok;
}
}  // namespace

std::string CardFolder()
{
    std::string runtime = platform::PrivateRuntimeDir();
    if (runtime.empty())
        return {};
    std::string folder = runtime + "/" + names::kCardFolder;
    return MakePrivateFolder(folder) ? folder : std::string();
}

std::string CardFilePath(const char* name)
{
    std::string folder = CardFolder();
    return folder.empty() ? folder : folder + "/" + name;
}

bool RemoveCardFile(const std::string& path)
{
    // A file that is already missing counts as removed; an empty path (unusable folder) fails.
    return !path.empty() && (unlink(path.c_str()) == 0 || errno == ENOENT);
}

bool WriteCardFile(const std::string& path, const void* data, size_t size)
{
    if (!RemoveCardFile(path))
        return false;
    return platform::WritePrivateFile(path, data, size);
}

bool ReadCardFile(const std::string& path, size_t size, std::vector<uint8_t>* bytes)
{
    // O_NONBLOCK keeps the open from waiting on a FIFO, which S_ISREG then rejects.
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat info {};
    bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size == static_cast<off_t>(size) &&
              info.st_uid == geteuid();
    if (ok && (info.st_mode & 07777) != kFileMode)
        ok = fchmod(fd, kFileMode) == 0;
    if (ok) {
        bytes->assign(size, 0);
        // A short read fails the whole call, though *bytes has already been resized.
        ok = platform::ReadUpTo(fd, bytes->data(), size) == size;
    }
    close(fd);
    return ok;
}

}  // namespace velm::tandrix
