#include "platform/InputDevice.h"

#include "platform/SeqPacket.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace velm::platform {

namespace {
constexpr size_t kRecordsPerRead = 64;
}

InputDevice::~InputDevice()
{
    Close();
}

InputDevice::InputDevice(InputDevice&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

InputDevice& InputDevice::operator=(InputDevice&& other) noexcept
{
    if (this != &other) {
        Close();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

bool InputDevice::Open(const std::string& path, bool grab, std::string* error)
{
    Close();
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        *error = "no input device " + path + ": " + strerror(errno);
        return false;
    }
    if (S_ISSOCK(info.st_mode)) {
        fd_ = SeqPacketConnect(path, error);
        return fd_ >= 0;
    }
    if (!S_ISCHR(info.st_mode)) {
        *error = "not an input device: " + path;
        return false;
    }
    fd_ = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd_ < 0) {
        *error = "cannot open " + path + ": " + strerror(errno);
        return false;
    }
    int version = 0;
    if (ioctl(fd_, EVIOCGVERSION, &version) != 0) {
        *error = "not an input device: " + path;
        Close();
        return false;
    }
    if (grab && ioctl(fd_, EVIOCGRAB, 1) != 0) {
        *error = "cannot take " + path + " for this program alone: " + strerror(errno);
        Close();
        return false;
    }
    return true;
}

void InputDevice::Close()
{
    if (fd_ >= 0) {
        close(fd_);  // a grab ends with the descriptor
        fd_ = -1;
    }
}

InputDevice::ReadResult InputDevice::Read(std::vector<input_event>* events)
{
    if (fd_ < 0)
        return ReadResult::kGone;
    input_event records[kRecordsPerRead];
    ssize_t n;
    do
        n = recv(fd_, records, sizeof(records), MSG_DONTWAIT);
    while (n < 0 && errno == EINTR);
    if (n < 0 && errno == ENOTSOCK) {
        do
            n = read(fd_, records, sizeof(records));
        while (n < 0 && errno == EINTR);
    }
    if (n < 0)
        return errno == EAGAIN || errno == EWOULDBLOCK ? ReadResult::kNothing : ReadResult::kGone;
    if (n == 0)
        return ReadResult::kGone;
    // A device returns whole records only; a stray tail is not one.
    size_t count = static_cast<size_t>(n) / sizeof(input_event);
    events->insert(events->end(), records, records + count);
    return count > 0 ? ReadResult::kEvents : ReadResult::kNothing;
}

int WaitForInput(const std::vector<InputDevice*>& devices, int timeoutMs)
{
    std::vector<pollfd> waiters;
    for (InputDevice* device : devices)
        waiters.push_back({device->Fd(), POLLIN, 0});
    int ready;
    do
        ready = poll(waiters.data(), waiters.size(), timeoutMs);
    while (ready < 0 && errno == EINTR);
    if (ready <= 0)
        return -1;
    for (size_t i = 0; i < waiters.size(); ++i) {
        if (waiters[i].revents != 0)
            return static_cast<int>(i);
    }
    return -1;
}

}  // namespace velm::platform
