/*
 * Serves the control socket. Start binds a Unix sequenced-packet socket that only its owner may
 * use and runs Serve on a thread. Serve polls the listener, a wake eventfd and up to eight
 * clients, passes each received datagram to the handler and sends the answer back on the same
 * connection. Stop clears running_, writes the eventfd so poll returns, joins the thread and only
 * then drops the clients, the listener and the socket file. Start calls Stop first, so a second
 * Start restarts the server on the new path. Log lines reach log_ through Report when it is set.
 */
#include "control/ControlServer.h"

#include "control/ControlCommand.h"
#include "control/ControlTexts.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

namespace velm::sim::camera {
namespace {

// The longest Serve waits before checking running_ again when no wake arrives.
constexpr int kPollMs = 500;
constexpr size_t kMaxClients = 8;
constexpr int kBacklog = 4;
// Larger than any accepted line, so that a longer one is seen whole as too long.
constexpr size_t kReceiveBytes = 512;

bool MakeAddress(const std::string& path, sockaddr_un* address)
{
    *address = sockaddr_un{};
    address->sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof address->sun_path)
        return false;
    std::memcpy(address->sun_path, path.c_str(), path.size() + 1);
    return true;
}

// vsnprintf consumes its va_list, so the length is measured on a copy and the original is used
// once for the text. The buffer has one extra byte for the NUL, which is trimmed afterwards.
std::string LineOf(const char* format, va_list arguments)
{
    va_list measuring;
    va_copy(measuring, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, measuring);
    va_end(measuring);
    if (length <= 0)
        return std::string();
    std::string line(static_cast<size_t>(length) + 1, '\0');
    std::vsnprintf(line.data(), line.size(), format, arguments);
    line.resize(static_cast<size_t>(length));
    return line;
}

// True when something of ours-or-another's answers on the path.
bool SomeoneListens(const sockaddr_un& address)
{
    // A successful connect means a live server; a stale socket file refuses the connection.
    FileDescriptor probe(socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
    return probe.Valid() && connect(probe.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

}  // namespace

bool ControlServer::Start(const std::string& path, Handler handler)
{
    Stop();
    handler_ = std::move(handler);
    if (!Bind(path))
        return false;
    wake_.Reset(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    // running_ is set before the thread starts, otherwise Serve's loop would end at once.
    running_ = true;
    // If wake_ failed, errno is reported; otherwise thread_.Start's result is the error, 0 meaning
    // the thread runs. On failure the socket is closed and its file removed here, because Stop
    // returns early once running_ is false.
    if (const int error = !wake_.Valid() ? errno : thread_.Start([this] { Serve(); }); error != 0) {
        running_ = false;
        Report(control::text::kServerThreadFailed, error);
        listener_.Reset();
        unlink(path_.c_str());
        return false;
    }
    Report(control::text::kServerListening, path_.c_str());
    return true;
}

bool ControlServer::Bind(const std::string& path)
{
    sockaddr_un address{};
    if (!MakeAddress(path, &address)) {
        Report(control::text::kServerFailed, path.c_str(), "sockaddr_un", ENAMETOOLONG);
        return false;
    }
    struct stat existing {};
    // lstat looks at the path itself, so a symbolic link counts as not a socket and is left alone.
    if (lstat(path.c_str(), &existing) == 0) {
        // Only a stale socket is ours to replace; anything else stays.
        if (!S_ISSOCK(existing.st_mode) || SomeoneListens(address)) {
            Report(control::text::kServerPathInUse, path.c_str());
            return false;
        }
        unlink(path.c_str());
    }
    // Nonblocking, so accept4 in Accept returns at once if a pending connection has already gone.
    listener_.Reset(socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    const char* failed = nullptr;
    if (!listener_.Valid())
        failed = "socket";
    else if (bind(listener_.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        failed = "bind";
    else if (chmod(path.c_str(), 0600) != 0)
        failed = "chmod";
    else if (listen(listener_.Get(), kBacklog) != 0)
        failed = "listen";
    // Only failures after bind leave a socket file behind, so only those remove it.
    if (failed != nullptr) {
        Report(control::text::kServerFailed, path.c_str(), failed, errno);
        if (std::strcmp(failed, "socket") != 0 && std::strcmp(failed, "bind") != 0)
            unlink(path.c_str());
        listener_.Reset();
        return false;
    }
    path_ = path;
    return true;
}

void ControlServer::Stop()
{
    if (!running_.exchange(false))
        return;
    const uint64_t one = 1;
    if (write(wake_.Get(), &one, sizeof one) < 0) {
        // The poll time-out ends the thread all the same.
    }
    thread_.Join();
    // Clients are dropped only after the join, when the server thread no longer touches them.
    clients_.clear();
    listener_.Reset();
    wake_.Reset();
    unlink(path_.c_str());
}

void ControlServer::Serve()
{
    while (running_) {
        // The poll list is rebuilt each round because clients come and go. Index 0 is the
        // listener, 1 the wake eventfd, and from 2 on the clients in clients_ order. Wake
        // readiness needs no handling: poll returning is enough for the loop to check running_
        // again.
        std::vector<pollfd> waiting = {{listener_.Get(), POLLIN, 0}, {wake_.Get(), POLLIN, 0}};
        for (const FileDescriptor& client : clients_)
            waiting.push_back({client.Get(), POLLIN, 0});
        if (poll(waiting.data(), waiting.size(), kPollMs) <= 0)
            continue;
        if ((waiting[0].revents & POLLIN) != 0)
            Accept();
        for (size_t i = 2; i < waiting.size(); ++i) {
            if (waiting[i].revents == 0)
                continue;
            const bool hungUp = (waiting[i].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
            // A client that has events but no data, such as a bare hang-up, or one that Answer
            // gives up on, is removed by searching clients_ for its descriptor value.
            if ((waiting[i].revents & POLLIN) == 0 || !Answer(waiting[i].fd, hungUp)) {
                const int gone = waiting[i].fd;
                for (auto it = clients_.begin(); it != clients_.end(); ++it)
                    if (it->Get() == gone) {
                        clients_.erase(it);
                        break;
                    }
            }
        }
    }
}

void ControlServer::Accept()
{
    FileDescriptor client(accept4(listener_.Get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
    if (!client.Valid())
        return;
    ucred peer{};
    socklen_t size = sizeof peer;
    // Only a peer with the server's effective user id is kept. When getsockopt fails, the uid
    // reported is the zero it was initialised to.
    if (getsockopt(client.Get(), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != geteuid()) {
        Report(control::text::kServerPeerRefused, static_cast<int>(peer.uid));
        return;
    }
    // A connection beyond kMaxClients is not kept.
    if (clients_.size() < kMaxClients)
        clients_.push_back(std::move(client));
}

bool ControlServer::Answer(int client, bool hungUp)
{
    char line[kReceiveBytes];
    // MSG_TRUNC makes recv return the datagram's full length even when it is larger than the
    // buffer. So a 600-byte line reads as 600, over kMaxLineBytes, and is refused as too long
    // instead of being cut to 512 bytes.
    const ssize_t length = recv(client, line, sizeof line, MSG_TRUNC);
    // An empty datagram reads as 0 bytes too: only a hang-up ends the client.
    if ((length == 0 && hungUp) || (length < 0 && errno != EAGAIN && errno != EINTR))
        return false;
    // EAGAIN or EINTR: nothing to read now, and the client stays.
    if (length < 0)
        return true;
    std::string answer;
    if (static_cast<size_t>(length) > control::kMaxLineBytes)
        answer = control::ErrorAnswer(control::text::kTooLong);
    else
        answer = handler_(std::string(line, static_cast<size_t>(length)));
    // A failed send is ignored; the next poll shows a client that has gone.
    send(client, answer.data(), answer.size(), MSG_NOSIGNAL);
    return true;
}

// printf-style formatting into a std::string, for callers outside the class.
std::string LogLineOf(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    std::string line = LineOf(format, arguments);
    va_end(arguments);
    return line;
}

void ControlServer::Report(const char* format, ...) const
{
    va_list arguments;
    va_start(arguments, format);
    const std::string line = LineOf(format, arguments);
    va_end(arguments);
    // Without log_, the line is formatted and dropped.
    if (log_)
        log_(line);
}

}  // namespace velm::sim::camera
