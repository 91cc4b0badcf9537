/*
 * Picks the back-end by the file type at path. A socket is connected as a seam, a character device
 * is opened as hidraw, and anything else is refused with a message in error.
 */
#include "transport/HidPort.h"
#include "transport/HidrawPort.h"
#include "transport/SeamPort.h"

#include "platform/SeqPacket.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

namespace velm::harvex {

std::unique_ptr<HidPort> OpenHidPort(const std::string& path, std::string* error)
{
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        *error = "no device " + path + ": " + strerror(errno);
        return nullptr;
    }
    if (S_ISSOCK(info.st_mode)) {
        int fd = platform::SeqPacketConnect(path, error);
        return fd < 0 ? nullptr : std::make_unique<SeamPort>(fd);
    }
    if (!S_ISCHR(info.st_mode)) {
        *error = "not a HID device: " + path;
        return nullptr;
    }
    // Non-blocking because every interrupt transfer polls before it reads or writes; close-on-exec
    // keeps the node out of programs this process executes.
    int fd = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        *error = "cannot open " + path + ": " + strerror(errno);
        return nullptr;
    }
    return std::make_unique<HidrawPort>(fd);
}

}  // namespace velm::harvex
