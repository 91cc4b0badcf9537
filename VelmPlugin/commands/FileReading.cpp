/*
 * Reads a whole file into a byte vector. ReadWholeFile opens the path read-only and non-blocking,
 * hands the descriptor to ReadOpenFile, and closes it on every outcome. ReadOpenFile checks that
 * the file is a regular, non-empty file within the bound, sizes the vector and fills it. Each
 * failure goes through Failed, which records the step and errno when the caller asked for a
 * record.
 */
#include "commands/FileReading.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>

namespace velm {
namespace {

// failure may be null; the code is returned either way.
PlugError Failed(FileReadFailure* failure, FileReadStep step, int error, PlugError code)
{
    if (failure != nullptr) {
        failure->step = step;
        failure->error = error;
    }
    return code;
}

PlugError ReadOpenFile(int fd, int64_t maxSize, std::vector<uint8_t>* bytes, FileReadFailure* failure)
{
    struct stat info {};
    if (fstat(fd, &info) != 0)
        return Failed(failure, FileReadStep::Size, errno, kFileEmpty);
    // An empty file is no failure of the system: its error is 0.
    if (!S_ISREG(info.st_mode) || info.st_size == 0)
        return Failed(failure, FileReadStep::Size, S_ISREG(info.st_mode) ? 0 : EINVAL, kFileEmpty);
    if (failure != nullptr)
        failure->size = info.st_size;
    // Example: with maxSize 100, a 101-byte file fails here; maxSize 0 skips this check.
    if (maxSize > 0 && info.st_size > maxSize)
        return Failed(failure, FileReadStep::TooLarge, 0, kFileTooLarge);
    try {
        bytes->resize(static_cast<size_t>(info.st_size));
    } catch (const std::bad_alloc&) {
        return Failed(failure, FileReadStep::Memory, ENOMEM, kOutOfMemory);
    }
    size_t done = 0;
    while (done < bytes->size()) {
        const ssize_t got = read(fd, bytes->data() + done, bytes->size() - done);
        // read may return fewer bytes than asked, hence the loop; an end of file before the vector
        // is full is reported as EIO.
        if (got <= 0)
            return Failed(failure, FileReadStep::Read, got == 0 ? EIO : errno, kFileNotFound);
        done += static_cast<size_t>(got);
    }
    return kOk;
}

}  // namespace

PlugError ReadWholeFile(const std::string& path, int64_t maxSize, std::vector<uint8_t>* bytes, FileReadFailure* failure)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return Failed(failure, FileReadStep::Open, errno, kFileNotFound);
    const PlugError error = ReadOpenFile(fd, maxSize, bytes, failure);
    close(fd);
    return error;
}

}  // namespace velm
