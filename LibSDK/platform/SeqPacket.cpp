/*
 * Wraps Unix SOCK_SEQPACKET sockets for a listener, a client and single-message transfer.
 * SeqPacketListen and SeqPacketConnect both fill the address through FillAddress and then create a
 * close-on-exec socket. A failure after the socket is created closes it before returning -1.
 * SeqPacketAccept and ReceivePacket first wait with poll through WaitReadable, so time-outs are
 * handled in one place. poll, connect, accept4, send and recvmsg are retried when a signal
 * interrupts them.
 */
#include "platform/SeqPacket.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace velm::platform {

namespace {
std::string Reason(const char* what, const std::string& path, int error)
{
    return std::string(what) + " " + path + ": " + strerror(error);
}

bool FillAddress(const std::string& path, sockaddr_un* address, std::string* error)
{
    std::memset(address, 0, sizeof(*address));
    address->sun_family = AF_UNIX;
    // sun_path must hold the path and its terminating zero, so the longest path accepted is one
    // byte shorter than the array: 107 characters where sun_path has 108 bytes.
    if (path.empty() || path.size() >= sizeof(address->sun_path)) {
        if (error != nullptr)
            *error = "socket path too long or empty: " + path;
        errno = ENAMETOOLONG;
        return false;
    }
    // size() + 1 copies the terminating zero. The memset has already zeroed the rest of the
    // structure.
    std::memcpy(address->sun_path, path.c_str(), path.size() + 1);
    return true;
}

// 1 readable, 0 timed out, -1 failed.
int WaitReadable(int fd, int timeoutMs)
{
    pollfd waiter{fd, POLLIN, 0};
    for (;;) {
        int ready = poll(&waiter, 1, timeoutMs);
        if (ready < 0 && errno == EINTR)
            continue;
        // Error and hang-up events also count as ready and return 1; the accept4 or recvmsg that
        // follows reports them.
        return ready < 0 ? -1 : (ready == 0 ? 0 : 1);
    }
}
}  // namespace

int SeqPacketListen(const std::string& path, std::string* error, unsigned mode)
{
    sockaddr_un address;
    if (!FillAddress(path, &address, error))
        return -1;
    struct stat existing {};
    // lstat does not follow a symbolic link, so a link at the path counts as a non-socket and its
    // target is left alone.
    if (lstat(path.c_str(), &existing) == 0) {
        if (!S_ISSOCK(existing.st_mode)) {
            if (error != nullptr)
                *error = "not a socket, left as it is: " + path;
            errno = EEXIST;
            return -1;
        }
        // The stale socket is removed because bind fails with EADDRINUSE while any file exists at
        // the path.
        unlink(path.c_str());
    }
    int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        if (error != nullptr)
            *error = Reason("cannot create a socket for", path, errno);
        return -1;
    }
    // chmod runs after bind has created the socket file and before listen, so the mode is in place
    // before any connection can be accepted. The backlog allows 8 pending peers.
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || chmod(path.c_str(), mode) != 0 ||
        listen(fd, 8) != 0) {
        // errno is saved because building the reason and calling close may change it.
        int saved = errno;
        if (error != nullptr)
            *error = Reason("cannot listen at", path, saved);
        close(fd);
        errno = saved;
        return -1;
    }
    return fd;
}

int SeqPacketConnect(const std::string& path, std::string* error)
{
    sockaddr_un address;
    if (!FillAddress(path, &address, error))
        return -1;
    int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        if (error != nullptr)
            *error = Reason("cannot create a socket for", path, errno);
        return -1;
    }
    int result;
    do
        result = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    while (result != 0 && errno == EINTR);
    if (result != 0) {
        int saved = errno;
        if (error != nullptr)
            *error = Reason("cannot connect to", path, saved);
        close(fd);
        errno = saved;
        return -1;
    }
    return fd;
}

int SeqPacketAccept(int listener, int timeoutMs)
{
    // A time-out and a poll failure both give -1. errno means something only in the failure case.
    if (WaitReadable(listener, timeoutMs) != 1)
        return -1;
    int fd;
    do
        fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    return fd;
}

bool SendPacket(int fd, const void* data, size_t size)
{
    for (;;) {
        ssize_t sent = send(fd, data, size, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        // Any count other than the full size is false, including -1 with EPIPE when the peer is
        // gone. MSG_NOSIGNAL turns SIGPIPE into that EPIPE.
        return sent == static_cast<ssize_t>(size);
    }
}

PacketResult ReceivePacket(int fd, void* buffer, size_t room, size_t* size, int timeoutMs)
{
    *size = 0;
    int ready = WaitReadable(fd, timeoutMs);
    if (ready == 0)
        return PacketResult::kTimeout;
    if (ready < 0)
        return PacketResult::kError;
    // The buffer is one block of room bytes. A longer message makes the kernel set MSG_TRUNC in
    // msg_flags and drop the rest.
    iovec part{buffer, room};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    ssize_t received;
    // MSG_DONTWAIT means that if the data was taken after poll reported it, recvmsg returns EAGAIN
    // instead of blocking, and this is reported as a time-out.
    do
        received = recvmsg(fd, &message, MSG_DONTWAIT);
    while (received < 0 && errno == EINTR);
    if (received < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return PacketResult::kTimeout;
        return errno == ECONNRESET ? PacketResult::kClosed : PacketResult::kError;
    }
    // A zero-byte result means the peer closed only when there was room for data. With room 0, the
    // result goes on to the MSG_TRUNC check.
    if (received == 0 && room > 0)
        return PacketResult::kClosed;
    if ((message.msg_flags & MSG_TRUNC) != 0)
        return PacketResult::kTooLong;
    *size = static_cast<size_t>(received);
    return PacketResult::kPacket;
}

}  // namespace velm::platform
