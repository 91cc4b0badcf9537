#include "platform/FileBytes.h"

#include <cerrno>
#include <cstdint>
#include <unistd.h>

#include "platform/RuntimeDir.h"

namespace velm::platform {

bool WriteAll(int fd, const void* data, size_t size)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    size_t done = 0;
    while (done < size) {
        ssize_t n = write(fd, bytes + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

size_t ReadUpTo(int fd, void* data, size_t size)
{
    auto* bytes = static_cast<uint8_t*>(data);
    size_t done = 0;
    while (done < size) {
        ssize_t n = read(fd, bytes + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    return done;
}

bool WritePrivateFile(const std::string& path, const void* data, size_t size)
{
    int fd = CreatePrivateFile(path);
    if (fd < 0)
        return false;
    bool written = WriteAll(fd, data, size);
    return close(fd) == 0 && written;
}

}  // namespace velm::platform
