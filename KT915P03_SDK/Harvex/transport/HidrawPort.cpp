/*
 * Moves reports through a hidraw node. The control way uses the HIDIOCSOUTPUT and HIDIOCGINPUT
 * ioctls, and the interrupt way polls the non-blocking descriptor and then writes or reads it.
 * Each wait and each transfer is retried on EINTR, and Failed turns errno after a failed call into
 * kTimeout or kGone.
 */
#include "transport/HidrawPort.h"

#include <cerrno>
#include <linux/hidraw.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace velm::harvex {

namespace {
// kOk when the node is ready, else why not.
PortStatus WaitFor(int fd, short events, int timeoutMs)
{
    pollfd waiter{fd, events, 0};
    int ready;
    // After a signal, poll starts again with the whole timeoutMs, so one wait can run longer than
    // timeoutMs.
    do
        ready = poll(&waiter, 1, timeoutMs);
    while (ready < 0 && errno == EINTR);
    if (ready == 0)
        return PortStatus::kTimeout;
    if (ready < 0)
        return PortStatus::kWaitFailed;
    // These flags are looked at only after poll reported the node: an error or hang-up is reported
    // as kGone, not as ready.
    if ((waiter.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0)
        return PortStatus::kGone;
    return PortStatus::kOk;
}

PortResult Failed()
{
    // Only ETIMEDOUT counts as a timeout; every other errno makes the port kGone.
    return {errno == ETIMEDOUT ? PortStatus::kTimeout : PortStatus::kGone, 0};
}
}  // namespace

// The port owns the descriptor it was built with and closes it here.
HidrawPort::~HidrawPort()
{
    close(fd_);
}

PortResult HidrawPort::Write(const uint8_t* report, size_t size, Way way, int timeoutMs)
{
    if (way == Way::kControl) {
        // The report goes as given, its first byte the report ID; on success the whole size counts
        // as sent.
        int result = ioctl(fd_, HIDIOCSOUTPUT(size), report);
        return result < 0 ? Failed() : PortResult{PortStatus::kOk, size};
    }
    PortStatus ready = WaitFor(fd_, POLLOUT, timeoutMs);
    if (ready != PortStatus::kOk)
        return {ready, 0};
    ssize_t written;
    do
        written = write(fd_, report, size);
    while (written < 0 && errno == EINTR);
    return written < 0 ? Failed() : PortResult{PortStatus::kOk, static_cast<size_t>(written)};
}

PortResult HidrawPort::Read(uint8_t* report, size_t room, Way way, int timeoutMs)
{
    // Needs room for the report number and one data byte; with less, nothing is read and kOk with
    // a count of 0 is returned.
    if (room < 2)
        return {PortStatus::kOk, 0};
    report[0] = 0;  // the report number asked for
    if (way == Way::kControl) {
        int result = ioctl(fd_, HIDIOCGINPUT(room), report);
        return result < 0 ? Failed() : PortResult{PortStatus::kOk, static_cast<size_t>(result)};
    }
    PortStatus ready = WaitFor(fd_, POLLIN, timeoutMs);
    if (ready != PortStatus::kOk)
        return {ready, 0};
    ssize_t got;
    do
        got = read(fd_, report + 1, room - 1);
    while (got < 0 && errno == EINTR);
    if (got < 0)
        return Failed();
    // A read of zero bytes after poll said readable is taken as the device gone.
    return {got == 0 ? PortStatus::kGone : PortStatus::kOk, static_cast<size_t>(got) + 1};
}

void HidrawPort::Flush()
{
    // The kernel keeps at most 64 reports a reader; a device that keeps
    // sending cannot hold the flush up.
    uint8_t stale[64];
    // With a zero timeout the loop stops as soon as nothing is queued; a failed or empty read also
    // ends it.
    for (int i = 0; i < 64 && WaitFor(fd_, POLLIN, 0) == PortStatus::kOk; ++i) {
        if (read(fd_, stale, sizeof(stale)) <= 0)
            break;
    }
}

}  // namespace velm::harvex
