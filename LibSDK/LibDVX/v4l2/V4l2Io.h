// System calls as the V4L2 back-end makes them: ioctl that survives signals,
// and descriptors that close themselves.
#pragma once

#include "FileDescriptor.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>

namespace velm::dvx::v4l2 {

// 0, or -1 with errno set; a call interrupted by a signal is repeated.
template <class Argument>
int Ioctl(int fd, unsigned long request, Argument* argument)
{
    int result;
    do {
        result = ioctl(fd, request, argument);
    } while (result == -1 && errno == EINTR);
    return result;
}

// Non-blocking, so that a read or dequeue never hangs a thread that has to
// notice a stop request; poll does the waiting.
inline int OpenDevice(const std::string& path)
{
    return open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
}

}  // namespace velm::dvx::v4l2
