/*
 * Reads a file only after checking that the file and its folder belong to the given owner and
 * cannot be written by group or others. LoadTrustedSettings then parses that text into Settings.
 * The folder is checked by path with stat before the file is opened; the file is checked with
 * fstat on the open descriptor. Every failure goes through Fail, which stores the reason only when
 * the caller gave a place for it.
 */
#include "platform/TrustedSettings.h"

#include "platform/ModulePath.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velm::platform {

namespace {
bool OnlyOwnerWrites(const struct stat& info, uid_t owner)
{
    return info.st_uid == owner && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool Fail(std::string* error, const std::string& reason)
{
    if (error != nullptr)
        *error = reason;
    return false;
}

// Reads until end of file, retrying on EINTR. With the default limit of 1 << 20 and 4096-byte
// chunks, a file of exactly 1048576 bytes passes; one byte more makes the size 1048577, and the
// read fails with part of the text already appended.
bool ReadAll(int fd, size_t limit, std::string* text)
{
    char chunk[4096];
    for (;;) {
        ssize_t n = read(fd, chunk, sizeof(chunk));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        text->append(chunk, static_cast<size_t>(n));
        if (text->size() > limit)
            return false;
    }
}
}  // namespace

bool ReadTrustedFile(const std::string& path, std::string* text, std::string* error, uid_t owner, size_t limit)
{
    text->clear();
    std::string folder = DirectoryOf(path);
    struct stat folderInfo {};
    // An empty folder name is checked as the root folder.
    if (stat(folder.empty() ? "/" : folder.c_str(), &folderInfo) != 0)
        return Fail(error, "cannot read the settings folder " + folder + ": " + strerror(errno));
    if (!S_ISDIR(folderInfo.st_mode) || !OnlyOwnerWrites(folderInfo, owner))
        return Fail(error, "the settings folder may be changed by others: " + folder);
    // O_NONBLOCK keeps open from waiting on a FIFO; fstat then rejects anything that is not a
    // regular file.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return Fail(error, "cannot read the settings file " + path + ": " + strerror(errno));
    struct stat info {};
    std::string reason;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        reason = "the settings file is not a regular file: " + path;
    else if (!OnlyOwnerWrites(info, owner))
        reason = "the settings file may be changed by others: " + path;
    else if (!ReadAll(fd, limit, text))
        reason = "cannot read the settings file whole: " + path;
    close(fd);
    if (!reason.empty()) {
        // The partial text from a failed or oversized read is dropped, so *text is empty on every
        // failure.
        text->clear();
        return Fail(error, reason);
    }
    return true;
}

bool LoadTrustedSettings(const std::string& path, Settings* settings, std::string* error, uid_t owner)
{
    *settings = Settings();
    std::string text;
    if (!ReadTrustedFile(path, &text, error, owner, Settings::kMaxFileBytes))
        return false;
    // Parsed into a local, so *settings changes only when Parse succeeds.
    Settings loaded;
    if (!loaded.Parse(text, error))
        return false;
    *settings = std::move(loaded);
    return true;
}

}  // namespace velm::platform
