/*
 * Runs a line-based command protocol on a Unix stream socket, and a client for it. Start binds and
 * listens, then one background thread (Serve) accepts one client at a time and passes each
 * newline-ended line to the handler, writing back its answer plus a newline. Start, Stop and the
 * thread share a pipe: Stop writes one byte into it to wake the thread, joins it, closes the
 * descriptors and removes the socket file. SendControlCommand sends one command and half-closes,
 * so the server sees the end of input and hangs up. RunControlClient wraps that for a command
 * line.
 */
#include "ControlChannel.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace velm::sim {

namespace {
// Longest unfinished line kept for a client; ServeClient drops a client whose unanswered text
// grows past this without a newline.
constexpr size_t kMaxLine = 4096;

bool FillAddress(const std::string& path, sockaddr_un* address)
{
    // The path must be shorter than sun_path so that the memcpy below, which copies size + 1
    // bytes, also fits the terminating NUL.
    if (path.size() >= sizeof(address->sun_path))
        return false;
    address->sun_family = AF_UNIX;
    std::memcpy(address->sun_path, path.c_str(), path.size() + 1);
    return true;
}

void WriteAll(int fd, const std::string& text)
{
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
        // A failed send gives up silently; EINTR retries the same range.
        if (n <= 0 && errno != EINTR)
            return;
        if (n > 0)
            done += static_cast<size_t>(n);
    }
}
}  // namespace

ControlChannel::~ControlChannel()
{
    Stop();
}

bool ControlChannel::Start(const std::string& path, Handler handler, std::string* error)
{
    sockaddr_un address{};
    if (!FillAddress(path, &address)) {
        *error = "socket path too long: " + path;
        return false;
    }
    struct stat info {};
    // Only an old socket is removed; any other file at the path stays, and then bind fails and the
    // error below is reported.
    if (lstat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode))
        unlink(path.c_str());  // left behind by an earlier run
    listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    mode_t old = umask(0177);  // the socket comes out 0600
    bool bound = listener_ >= 0 && bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    umask(old);
    // On failure Stop closes whatever was opened; the thread is not running yet, so Stop only
    // closes the descriptors and clears the path.
    if (!bound || listen(listener_, 4) != 0 || pipe2(wake_, O_CLOEXEC) != 0) {
        *error = "cannot listen on " + path + ": " + strerror(errno);
        Stop();
        return false;
    }
    path_ = path;
    handler_ = std::move(handler);
    thread_ = std::thread(&ControlChannel::Serve, this);
    return true;
}

void ControlChannel::Stop()
{
    if (thread_.joinable()) {
        // The byte is never read, so it stays in the pipe: a ServeClient in progress returns, and
        // Serve's next poll also sees it and ends.
        ssize_t ignored = write(wake_[1], "x", 1);
        (void)ignored;
        thread_.join();
    }
    // Each descriptor is set to -1 after closing, so a second Stop, such as the destructor's after
    // an explicit one, closes nothing twice.
    for (int* fd : {&listener_, &wake_[0], &wake_[1]}) {
        if (*fd >= 0)
            close(*fd);
        *fd = -1;
    }
    if (!path_.empty())
        unlink(path_.c_str());
    path_.clear();
}

void ControlChannel::Serve()
{
    for (;;) {
        pollfd waiters[2] = {{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        // An EINTR falls through with revents unset and simply polls again.
        if (poll(waiters, 2, -1) < 0 && errno != EINTR)
            return;
        if (waiters[1].revents != 0)
            return;
        if ((waiters[0].revents & POLLIN) == 0)
            continue;
        int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client >= 0) {
            // While a client is served, no other connection is accepted; it waits in the listen
            // backlog of 4.
            ServeClient(client);
            close(client);
        }
    }
}

// One client at a time, line by line, until it hangs up or goes quiet.
void ControlChannel::ServeClient(int client)
{
    std::string pending;
    char chunk[512];
    for (;;) {
        pollfd waiters[2] = {{client, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        // Ten seconds without data, or a wake-up from Stop, ends the client's session.
        if (poll(waiters, 2, 10000) <= 0 || waiters[1].revents != 0)
            return;
        ssize_t n = recv(client, chunk, sizeof(chunk), 0);
        if (n <= 0)
            return;
        pending.append(chunk, static_cast<size_t>(n));
        // One chunk may hold several lines; each is answered in order before more is read. For
        // "a\r\nb\nc", "a" and "b" are answered and "c" waits in pending.
        for (size_t end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
            std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            WriteAll(client, handler_(line) + "\n");
        }
        if (pending.size() > kMaxLine)
            return;
    }
}

std::string SendControlCommand(const std::string& path, const std::string& command, std::string* error)
{
    sockaddr_un address{};
    if (!FillAddress(path, &address)) {
        *error = "socket path too long";
        return {};
    }
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        *error = "cannot reach " + path + ": " + strerror(errno);
        if (fd >= 0)
            close(fd);
        return {};
    }
    WriteAll(fd, command + "\n");
    // Half-closing tells the server there are no more lines: its recv then returns 0, it closes
    // the connection, and this loop's recv returns 0 and ends.
    shutdown(fd, SHUT_WR);
    std::string reply;
    char chunk[512];
    for (;;) {
        pollfd waiter{fd, POLLIN, 0};
        if (poll(&waiter, 1, 10000) <= 0)
            break;
        ssize_t n = recv(fd, chunk, sizeof(chunk), 0);
        if (n <= 0)
            break;
        reply.append(chunk, static_cast<size_t>(n));
    }
    close(fd);
    return reply;
}

// argv[2] is the socket path and argv[3] onward are joined with single spaces into one command;
// for example "prog x sock set zoom 2" sends "set zoom 2".
int RunControlClient(const char* program, int argc, char** argv)
{
    std::string command;
    for (int i = 3; i < argc; ++i)
        command += (i > 3 ? " " : "") + std::string(argv[i]);
    std::string error;
    const std::string reply = SendControlCommand(argv[2], command, &error);
    // An empty reply counts as failure, whether the connection failed or the server answered
    // nothing.
    if (reply.empty()) {
        fprintf(stderr, "%s: %s\n", program, error.c_str());
        return 1;
    }
    fputs(reply.c_str(), stdout);
    // The exit status is 1 when the reply starts with "error", otherwise 0.
    return reply.rfind("error", 0) == 0 ? 1 : 0;
}

}  // namespace velm::sim
