/*
 * Writes output through a temporary file beside the target. TemporaryPath names that file, and
 * TemporaryFile deletes it on destruction unless RenameTo has moved it onto the target. WriteBytes
 * fills a path, and RemoveFiles clears the outputs of a failed job. Each write or rename failure
 * surfaces as PRX_ERROR_FILE_WRITE through exports::FailUnless.
 */
#include "FileOutput.h"

#include "Errors.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

namespace velm::prx {

std::u16string Ascii(const std::string& text)
{
    // Each byte is widened to one char16_t, which is only right for ASCII text such as the digits
    // TemporaryPath appends.
    return std::u16string(text.begin(), text.end());
}

std::u16string TemporaryPath(const std::u16string& path)
{
    static std::atomic<uint64_t> counter{0};
    const size_t slash = path.rfind(u'/');
    const size_t nameStart = slash == std::u16string::npos ? 0 : slash + 1;
    // Example: "/out/page.jpg" in process 42 on the counter's third use becomes
    // "/out/.page.jpg.42-3.part". The pid separates processes, and the atomic counter separates
    // threads of one process.
    return path.substr(0, nameStart) + u"." + path.substr(nameStart) + u"." +
           Ascii(std::to_string(getpid()) + "-" + std::to_string(++counter)) + u".part";
}

TemporaryFile::TemporaryFile(const std::u16string& target) : path_(TemporaryPath(target)) {}

TemporaryFile::~TemporaryFile()
{
    std::error_code ignored;
    if (!kept_)
        std::filesystem::remove(std::filesystem::path(path_), ignored);
}

void TemporaryFile::RenameTo(const std::u16string& target)
{
    std::error_code error;
    std::filesystem::rename(std::filesystem::path(path_), std::filesystem::path(target), error);
    // On failure kept_ stays false, so the destructor still deletes the temporary file.
    exports::FailUnless(!error, PRX_ERROR_FILE_WRITE);
    kept_ = true;
}

void RemoveFiles(const std::vector<std::u16string>& paths)
{
    for (const std::u16string& path : paths) {
        std::error_code ignored;
        std::filesystem::remove(std::filesystem::path(path), ignored);
    }
}

void WriteBytes(const std::vector<uint8_t>& bytes, const std::u16string& path)
{
    const std::string name = std::filesystem::path(path).string();
    const std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(name.c_str(), "wb"), std::fclose);
    exports::FailUnless(file != nullptr, PRX_ERROR_FILE_WRITE);
    exports::FailUnless(
        std::fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size() && std::fflush(file.get()) == 0,
        PRX_ERROR_FILE_WRITE);
}

}  // namespace velm::prx
