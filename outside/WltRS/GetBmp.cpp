/*
 * Turns a coded photo file into a bitmap written beside it. The arguments are checked first. The
 * file is read only if it is a regular file of exactly the coded size. It is then decoded to a
 * top-down pixel array, wrapped as a BMP and written under the same name with a .bmp extension.
 * Each failing stage has its own return code, and any exception counts as a write failure.
 */
#include "WltRS.h"

#include "PhotoCodec.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {
constexpr int32_t kWritten = 1;
constexpr int32_t kBadArgument = 0;
constexpr int32_t kNoCodedFile = -1;
constexpr int32_t kNotCodedPhoto = -2;
constexpr int32_t kWriteFailed = -3;

bool ReadCodedFile(const char* path, velm::wlt::CodedPhoto* coded)
{
    // O_NOFOLLOW refuses a symbolic link as the last path component, and O_NONBLOCK keeps open
    // from stalling on a FIFO. The fstat below then turns away anything that is not a regular
    // file.
    int fd = open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat info {};
    // A file of any other size fails before read is tried. A single read must return the whole
    // record, so a short read counts as failure.
    bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
              info.st_size == static_cast<off_t>(velm::wlt::kCodedSize) &&
              read(fd, coded->data(), coded->size()) == static_cast<ssize_t>(coded->size());
    close(fd);
    return ok;
}

std::string BmpPathBeside(const std::string& codedPath)
{
    size_t slash = codedPath.rfind('/');
    size_t dot = codedPath.rfind('.');
    // A dot inside a directory name is not an extension. For example, /a.b/photo gives
    // /a.b/photo.bmp, while /dir/p.dat gives /dir/p.bmp.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return codedPath + ".bmp";
    return codedPath.substr(0, dot) + ".bmp";
}

// The photo is personal data: readable by the owner only, and never
// written through a link planted where it goes. (The decoder stands in for
// a vendor's library and carries nothing of the service's platform layer.)
int CreateOwnerOnlyFile(const std::string& path)
{
    // The 0600 mode applies only when open creates the file. The fchmod below narrows an existing
    // file too, and O_TRUNC discards its old contents.
    int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
    if (fd < 0)
        return -1;
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || fchmod(fd, 0600) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

bool WriteWhole(const std::string& path, const std::vector<uint8_t>& bytes)
{
    int fd = CreateOwnerOnlyFile(path);
    if (fd < 0)
        return false;
    size_t done = 0;
    // Writes may be partial, so the loop resumes after the bytes already written. It retries on
    // EINTR and stops on any other error or a zero-byte write, which leaves done short.
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    // A failing close also counts as a failed write.
    bool ok = close(fd) == 0 && done == bytes.size();
    return ok;
}
}  // namespace

extern "C" int32_t GetBmp(const char* path, int32_t mode)
{
    try {
        // Only modes 1 and 2 are accepted.
        if (path == nullptr || (mode != 1 && mode != 2))
            return kBadArgument;
        velm::wlt::CodedPhoto coded{};
        if (!ReadCodedFile(path, &coded))
            return kNoCodedFile;
        std::vector<uint8_t> dib;
        if (velm::wlt::DecodePhoto(coded.data(), coded.size(), &dib) != velm::wlt::DecodeResult::kOk)
            return kNotCodedPhoto;
        return WriteWhole(BmpPathBeside(path), velm::wlt::BmpFileFromDib(dib.data())) ? kWritten : kWriteFailed;
    } catch (...) {
        return kWriteFailed;
    }
}
