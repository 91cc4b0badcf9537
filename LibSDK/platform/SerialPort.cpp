#include "platform/SerialPort.h"

#include "platform/Clock.h"
#include "platform/ComPort.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace velm::platform {

namespace {
struct BaudRate {
    int rate;
    speed_t code;
};

constexpr BaudRate kBaudRates[] = {
    {1200, B1200},     {2400, B2400},       {4800, B4800},       {9600, B9600},       {19200, B19200},
    {38400, B38400},   {57600, B57600},     {115200, B115200},   {230400, B230400},   {460800, B460800},
    {921600, B921600}, {1000000, B1000000}, {2000000, B2000000}, {4000000, B4000000},
};

bool SpeedCode(int rate, speed_t* code)
{
    for (const BaudRate& entry : kBaudRates)
        if (entry.rate == rate) {
            *code = entry.code;
            return true;
        }
    return false;
}

// Raw 8 data bits, no parity, one stop bit, no flow control of any kind,
// reads that return at once (waiting is done with poll).
int ConfigureLine(int fd, int baudRate)
{
    speed_t speed;
    if (!SpeedCode(baudRate, &speed))
        return EINVAL;
    termios line{};
    if (tcgetattr(fd, &line) != 0)
        return errno;
    cfmakeraw(&line);
    line.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
    line.c_cflag |= CS8 | CLOCAL | CREAD;
    line.c_iflag &= ~(IXON | IXOFF | IXANY);
    line.c_cc[VMIN] = 0;
    line.c_cc[VTIME] = 0;
    if (cfsetispeed(&line, speed) != 0 || cfsetospeed(&line, speed) != 0)
        return errno;
    if (tcsetattr(fd, TCSANOW, &line) != 0)
        return errno;
    return 0;
}

int RemainingMs(uint64_t deadline)
{
    uint64_t now = MonotonicMs();
    return now >= deadline ? 0 : static_cast<int>(deadline - now);
}
}  // namespace

SerialPort::~SerialPort()
{
    Close();
}

std::string SerialPort::PathOf(int number)
{
    return ComPortPath(number);
}

int SerialPort::Open(const std::string& path, int baudRate)
{
    Close();
    // A setting may name any path: a file, a pipe or a device of another
    // kind is refused before it is opened, so that opening it has no effect.
    struct stat info {};
    if (stat(path.c_str(), &info) != 0)
        return errno;
    if (!S_ISCHR(info.st_mode))
        return ENOTTY;
    int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno;
    if (!isatty(fd)) {
        close(fd);
        return ENOTTY;
    }
    // TIOCEXCL keeps other processes out (root excepted); the lock also
    // keeps out a second opener that TIOCEXCL lets through.
    int error = 0;
    if (ioctl(fd, TIOCEXCL) != 0)
        error = errno;
    else if (flock(fd, LOCK_EX | LOCK_NB) != 0)
        error = errno == EWOULDBLOCK ? EBUSY : errno;
    else
        error = ConfigureLine(fd, baudRate);
    if (error != 0) {
        close(fd);
        return error;
    }
    tcflush(fd, TCIFLUSH);
    fd_ = fd;
    return 0;
}

void SerialPort::Close()
{
    if (fd_ < 0)
        return;
    ioctl(fd_, TIOCNXCL);
    close(fd_);  // also drops the lock
    fd_ = -1;
}

bool SerialPort::Write(const uint8_t* data, size_t size, int timeoutMs)
{
    if (fd_ < 0)
        return false;
    uint64_t deadline = MonotonicMs() + static_cast<uint64_t>(timeoutMs < 0 ? 0 : timeoutMs);
    size_t done = 0;
    while (done < size) {
        ssize_t n = write(fd_, data + done, size - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN)
            return false;
        pollfd waiter{fd_, POLLOUT, 0};
        int remaining = RemainingMs(deadline);
        if (remaining == 0 || poll(&waiter, 1, remaining) <= 0 || (waiter.revents & (POLLERR | POLLHUP)) != 0)
            return false;
    }
    // Flushing the output queue now would throw away bytes still on their
    // way (a pseudo-terminal passes them on asynchronously); draining waits
    // for them instead.
    return tcdrain(fd_) == 0;
}

ssize_t SerialPort::Read(uint8_t* buffer, size_t room, int waitMs)
{
    if (fd_ < 0)
        return -1;
    if (room == 0)
        return 0;
    pollfd waiter{fd_, POLLIN, 0};
    int ready = poll(&waiter, 1, waitMs < 0 ? 0 : waitMs);
    if (ready < 0)
        return errno == EINTR ? 0 : -1;
    if (ready == 0)
        return 0;
    if ((waiter.revents & POLLIN) == 0)
        return -1;  // hung up or failed with nothing left to read
    ssize_t n = read(fd_, buffer, room);
    if (n < 0)
        return errno == EAGAIN || errno == EINTR ? 0 : -1;
    // Ready but nothing to read is the end of the line (a hang-up): taking
    // it for "nothing yet" would spin on the dead line until the time-out.
    if (n == 0)
        return -1;
    return n;
}

void SerialPort::DiscardInput()
{
    if (fd_ >= 0)
        tcflush(fd_, TCIFLUSH);
}

void SerialPort::DiscardOutput()
{
    if (fd_ >= 0)
        tcflush(fd_, TCOFLUSH);
}

}  // namespace velm::platform
