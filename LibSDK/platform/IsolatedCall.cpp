#include "platform/IsolatedCall.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace velm::platform {
namespace {

constexpr int kFatalSignals[] = {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS};

void WriteAll(int fd, const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            _exit(3);
        done += static_cast<size_t>(wrote);
    }
}

[[noreturn]] void RunChild(int fd, const std::function<void(const IsolatedWriter&)>& work)
{
    for (int signal : kFatalSignals)
        ::signal(signal, SIG_DFL);
    try {
        work([fd](const std::string& bytes) { WriteAll(fd, bytes); });
    } catch (...) {
        _exit(2);
    }
    _exit(0);
}

// Reads until the child closes its end or the time is up; false at the
// time limit.
bool ReadUntilClosed(int fd, std::chrono::steady_clock::time_point deadline, std::string& output)
{
    char buffer[65536];
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd wait{fd, POLLIN, 0};
        const int ready = poll(&wait, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready == 0)
            return false;
        if (ready < 0)
            return true;  // nothing more can be read

        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return true;
        output.append(buffer, static_cast<size_t>(got));
    }
}

}  // namespace

IsolatedResult RunIsolated(const std::function<void(const IsolatedWriter& write)>& work,
                           std::chrono::milliseconds timeLimit)
{
    IsolatedResult result;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return result;
    const pid_t child = fork();
    if (child < 0) {
        close(fds[0]);
        close(fds[1]);
        return result;
    }
    if (child == 0) {
        close(fds[0]);
        RunChild(fds[1], work);
    }
    close(fds[1]);
    const bool inTime = ReadUntilClosed(fds[0], std::chrono::steady_clock::now() + timeLimit, result.output);
    close(fds[0]);
    if (!inTime)
        kill(child, SIGKILL);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    result.completed = inTime && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return result;
}

}  // namespace velm::platform
