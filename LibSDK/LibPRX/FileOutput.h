// Writing output files so that a file under its final name is always
// complete: each is written under a hidden temporary name in the target's
// folder and renamed into place; a failed write leaves nothing behind.
#ifndef VELM_LIBSDK_LIBPRX_FILEOUTPUT_H
#define VELM_LIBSDK_LIBPRX_FILEOUTPUT_H

#include <cstdint>
#include <string>
#include <vector>

namespace velm::prx {

std::u16string Ascii(const std::string& text);

// A name in the target's folder that no other write of this process uses.
std::u16string TemporaryPath(const std::u16string& path);

// Removes the temporary file unless it was renamed into place.
class TemporaryFile {
public:
    explicit TemporaryFile(const std::u16string& target);
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    const std::u16string& Path() const { return path_; }
    // Fails with PRX_ERROR_FILE_WRITE.
    void RenameTo(const std::u16string& target);

private:
    std::u16string path_;
    bool kept_ = false;
};

// Removes the files of a job that failed; missing ones are no error.
void RemoveFiles(const std::vector<std::u16string>& paths);

// Fails with PRX_ERROR_FILE_WRITE.
void WriteBytes(const std::vector<uint8_t>& bytes, const std::u16string& path);

}  // namespace velm::prx

#endif  // VELM_LIBSDK_LIBPRX_FILEOUTPUT_H
