// Whole reads and writes on a descriptor, past interrupted and partial
// system calls, and a private file written in one call.
#ifndef VELM_LIBSDK_PLATFORM_FILEBYTES_H
#define VELM_LIBSDK_PLATFORM_FILEBYTES_H

#include <cstddef>
#include <string>

namespace velm::platform {

// Writes all `size` bytes; false when the descriptor takes no more (errno
// kept) or fails.
bool WriteAll(int fd, const void* data, size_t size);

// Reads until `size` bytes came, the end of the file or an error; the number
// of bytes read.
size_t ReadUpTo(int fd, void* data, size_t size);

// The file created as CreatePrivateFile does (0600, no symbolic link, no
// FIFO), written whole and closed; false if any step fails.
bool WritePrivateFile(const std::string& path, const void* data, size_t size);

}  // namespace velm::platform

#endif  // VELM_LIBSDK_PLATFORM_FILEBYTES_H
