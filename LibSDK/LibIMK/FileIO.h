// Whole-file reads and writes at UTF-16 paths.
#ifndef VELM_LIBSDK_LIBIMK_FILEIO_H
#define VELM_LIBSDK_LIBIMK_FILEIO_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace velm::imk {

// UTF-16 to UTF-8 through LibUTK (an unpaired surrogate becomes U+FFFD). A
// null or empty path fails with IMK_ERROR_INVALID_ARGUMENT.
std::string pathToUtf8(const char16_t* path);

// Reads a whole file: IMK_ERROR_FILE_MISSING when it does not exist,
// IMK_ERROR_FILE_UNREADABLE when it cannot be opened or read.
std::vector<uint8_t> readWholeFile(const char16_t* path);

// Writes a whole file, replacing it; on failure nothing is left behind and
// codeOnFailure is thrown.
void writeWholeFile(const char16_t* path, const uint8_t* data, size_t size, int32_t codeOnFailure);

}  // namespace velm::imk

#endif  // VELM_LIBSDK_LIBIMK_FILEIO_H
