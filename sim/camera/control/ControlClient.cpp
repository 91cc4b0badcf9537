/*
 * Sends one command to the control socket and returns the answer. Each Send opens a new
 * sequenced-packet connection, sends the line as a single message and waits up to timeoutMs for
 * one answer message. Every failure becomes a std::runtime_error naming the path and the system
 * error.
 */
#include "control/ControlClient.h"

#include "control/FileDescriptor.h"
#include "platform/RuntimeDir.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/un.h>

namespace velm::sim::camera::control {
namespace {

constexpr size_t kMaxAnswerBytes = 1024;

[[noreturn]] void Throw(const std::string& what, const std::string& path, int error)
{
    throw std::runtime_error(what + " " + path + ": " + std::strerror(error));
}

}  // namespace

std::string DefaultSocketPath()
{
    const std::string folder = platform::PrivateRuntimeDir();
    return folder.empty() ? std::string() : folder + "/" + kSocketName;
}

std::string ControlClient::Send(const std::string& line, int timeoutMs) const
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path needs room for the terminating NUL, so a path exactly its size is refused too.
    if (socketPath_.empty() || socketPath_.size() >= sizeof address.sun_path)
        throw std::runtime_error("unusable control socket path: " + socketPath_);
    std::memcpy(address.sun_path, socketPath_.c_str(), socketPath_.size() + 1);

    FileDescriptor fd(socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
    if (!fd.Valid())
        Throw("cannot make a socket for", socketPath_, errno);
    if (connect(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        Throw("cannot connect to", socketPath_, errno);
    // MSG_NOSIGNAL turns a closed peer into an error instead of SIGPIPE; a partial send also
    // counts as failure.
    if (send(fd.Get(), line.data(), line.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(line.size()))
        Throw("cannot send to", socketPath_, errno);

    pollfd waiting{fd.Get(), POLLIN, 0};
    const int ready = poll(&waiting, 1, timeoutMs);
    // poll sets no errno on a time-out, so that case reports ETIMEDOUT.
    if (ready <= 0)
        Throw("no answer from", socketPath_, ready == 0 ? ETIMEDOUT : errno);
    char answer[kMaxAnswerBytes];
    // Sequenced packets keep message boundaries, so one recv gets one answer; any part of it past
    // 1024 bytes is dropped.
    const ssize_t length = recv(fd.Get(), answer, sizeof answer, 0);
    if (length <= 0)
        Throw("no answer from", socketPath_, length == 0 ? ECONNRESET : errno);
    return std::string(answer, static_cast<size_t>(length));
}

}  // namespace velm::sim::camera::control
