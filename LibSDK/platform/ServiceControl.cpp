/*
 * Implements the Linux service hooks: the start-mode decision from a flag and the environment,
 * stop signals taken synchronously, and readiness datagrams sent to systemd. StopSignals builds
 * the one set used both to block SIGTERM and SIGINT and to wait for them. StopSignal's waits rely
 * on BlockInThisThread having blocked both signals first; otherwise a signal's default action ends
 * the process. NotifySystemd opens a new datagram socket for each message and closes it right
 * after sending.
 */
#include "platform/ServiceControl.h"

#include "platform/Wait.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace velm::platform {

namespace {
sigset_t StopSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    return set;
}

bool HasValue(const char* variable)
{
    const char* value = getenv(variable);
    return value != nullptr && value[0] != '\0';
}

// Fills the address for a socket path or, with a leading '@', an abstract
// name (whose first byte is zero and whose length is not zero-terminated).
bool NotifyAddress(const char* name, sockaddr_un* address, socklen_t* length)
{
    // At least two characters are needed, the leading '@' or '/' plus one more, and the name must
    // fit within sun_path.
    size_t nameLength = strlen(name);
    if (nameLength < 2 || nameLength >= sizeof(address->sun_path))
        return false;
    memset(address, 0, sizeof(*address));
    address->sun_family = AF_UNIX;
    memcpy(address->sun_path, name, nameLength);
    // For an abstract name, the copied '@' is overwritten with the zero that marks it. For
    // example, @foo becomes a zero byte followed by foo, and its length is the offset of sun_path
    // plus 4.
    if (name[0] == '@')
        address->sun_path[0] = '\0';
    else if (name[0] != '/')
        return false;
    *length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + nameLength);
    return true;
}
}  // namespace

StartMode DecideStartMode(bool foregroundFlag)
{
    // An empty INVOCATION_ID counts as unset.
    return foregroundFlag || HasValue("INVOCATION_ID") ? StartMode::Serve : StartMode::NotAService;
}

void StopSignal::BlockInThisThread()
{
    sigset_t set = StopSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

int StopSignal::Wait()
{
    int sig = 0;
    // WaitFor's result is dropped, so if sigwait fails, sig stays 0 and 0 is returned.
    WaitFor(kInfinite, &sig);
    return sig;
}

bool StopSignal::WaitFor(uint32_t ms, int* sig)
{
    sigset_t set = StopSignals();
    if (ms == kInfinite) {
        // With no deadline, sigwait blocks until SIGTERM or SIGINT is pending.
        return sigwait(&set, sig) == 0;
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        // The remaining time is recomputed on each pass, so a retry after EINTR does not restart
        // the full wait. A deadline already passed becomes a zero time-out, which checks only
        // once.
        auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() < 0)
            left = std::chrono::nanoseconds(0);
        timespec timeout{};
        timeout.tv_sec = static_cast<time_t>(left.count() / 1000000000);
        timeout.tv_nsec = static_cast<long>(left.count() % 1000000000);
        int received = sigtimedwait(&set, nullptr, &timeout);
        if (received > 0) {
            *sig = received;
            return true;
        }
        if (errno != EINTR)
            return false;  // EAGAIN: time is up
    }
}

void StopSignal::RequestStop()
{
    // With SIGTERM blocked as BlockInThisThread arranges, the signal stays pending until Wait or
    // WaitFor takes it.
    kill(getpid(), SIGTERM);
}

bool NotifySystemd(const char* state)
{
    const char* socketName = getenv("NOTIFY_SOCKET");
    if (socketName == nullptr || state == nullptr)
        return false;
    sockaddr_un address{};
    socklen_t addressLength = 0;
    if (!NotifyAddress(socketName, &address, &addressLength))
        return false;
    int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    size_t length = strlen(state);
    // addressLength is passed instead of sizeof, so an abstract name is matched by its exact
    // length. MSG_NOSIGNAL avoids SIGPIPE.
    ssize_t sent = sendto(fd, state, length, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&address), addressLength);
    close(fd);
    // A datagram sent only in part counts as a failure.
    return sent == static_cast<ssize_t>(length);
}

}  // namespace velm::platform
