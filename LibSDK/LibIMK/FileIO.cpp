/*
 * Converts caller paths from UTF-16 to UTF-8 and moves whole files between disk and memory. Each
 * failure is reported by throwing an IMK error code through fail or failUnless. readWholeFile
 * checks the path with stat before opening it, so a missing file and an unreadable one get
 * different codes. writeWholeFile deletes its output when the write or the close fails.
 */
#include "FileIO.h"

#include "Bitmap.h"
#include "Errors.h"

#include "common/LibUTK.h"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace velm::imk {
namespace {

// Files past this are not images we are asked to handle; the public lengths are 32-bit.
constexpr off_t kMaxReadableFile = off_t(1) << 31;

// Lets FileHandle close the stream on every exit path, including the throws from failUnless.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace

std::string pathToUtf8(const char16_t* path)
{
    failUnless(path != nullptr && path[0] != 0, IMK_ERROR_INVALID_ARGUMENT);
    std::unique_ptr<char, UtkDeleter> utf8(UTK_UNICODE_To_UTF8(path));
    failUnless(utf8 != nullptr, IMK_ERROR_INVALID_ARGUMENT);
    // The returned std::string copies the UTF-8 buffer before UtkDeleter frees it.
    return utf8.get();
}

std::vector<uint8_t> readWholeFile(const char16_t* path)
{
    const std::string name = pathToUtf8(path);
    struct stat info {};
    if (::stat(name.c_str(), &info) != 0)
        fail(errno == ENOENT || errno == ENOTDIR ? IMK_ERROR_FILE_MISSING : IMK_ERROR_FILE_UNREADABLE);
    // Directories and other non-regular entries are refused. So is any file of 2 GiB or more,
    // which keeps the size within the 32-bit lengths.
    failUnless(S_ISREG(info.st_mode) && info.st_size < kMaxReadableFile, IMK_ERROR_FILE_UNREADABLE);

    FileHandle file(std::fopen(name.c_str(), "rb"));
    failUnless(file != nullptr, IMK_ERROR_FILE_UNREADABLE);
    std::vector<uint8_t> data(static_cast<size_t>(info.st_size));
    // fread is skipped for an empty file, so an empty vector's buffer never reaches it; the file
    // then yields an empty vector.
    size_t got = data.empty() ? 0 : std::fread(data.data(), 1, data.size(), file.get());
    failUnless(got == data.size() && !std::ferror(file.get()), IMK_ERROR_FILE_UNREADABLE);
    return data;
}

void writeWholeFile(const char16_t* path, const uint8_t* data, size_t size, int32_t codeOnFailure)
{
    const std::string name = pathToUtf8(path);
    std::FILE* file = std::fopen(name.c_str(), "wb");
    failUnless(file != nullptr, codeOnFailure);
    bool written = std::fwrite(data, 1, size, file) == size;
    // The close result counts too, because buffered bytes are only flushed then. A short write or
    // a failed close removes the partial file.
    written = (std::fclose(file) == 0) && written;
    if (!written) {
        ::unlink(name.c_str());
        fail(codeOnFailure);
    }
}

}  // namespace velm::imk
