/*
 * Starts a worker program and hands back one connection to it. Start listens on a SOCK_SEQPACKET
 * path, then forks and execs the program. A close-on-exec pipe tells the parent whether the exec
 * failed. Connections are then accepted until one comes from the child's own process id under this
 * user. pid_ and connection_ are the shared state: Stop kills with SIGKILL, reaps and closes, and
 * Alive polls with waitpid and tidies up after an ended child.
 */
#include "WorkerProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "SeqPacket.h"

namespace velm::platform {
namespace {

// The child: no descriptor of the caller but the report pipe (closed by
// exec); what stops the exec goes back through the pipe. Only system
// calls after fork.
[[noreturn]] void RunChild(char* const argv[], int report, int highestFd)
{
    // Only stdin and stdout go to /dev/null; stderr is kept. When open returns 0, 1 or 2, that
    // descriptor is left open.
    const int devNull = open("/dev/null", O_RDWR);
    if (devNull >= 0) {
        dup2(devNull, 0);
        dup2(devNull, 1);
        if (devNull > 2)
            close(devNull);
    }
    // The report pipe's write end is O_CLOEXEC: a successful exec closes it, and the parent reads
    // end of file.
    for (int fd = 3; fd < highestFd; ++fd)
        if (fd != report)
            close(fd);
    execv(argv[0], argv);
    // errno is saved before write can change it.
    const int failure = errno;
    ssize_t ignored = write(report, &failure, sizeof failure);
    (void)ignored;
    // _exit skips the atexit handlers and static destructors that the forked copy of the caller's
    // image still holds.
    _exit(127);
}

// 0 when the exec succeeded (the pipe closed without a word), else its errno.
int ExecFailure(int report)
{
    int failure = 0;
    ssize_t got;
    do
        got = read(report, &failure, sizeof failure);
    while (got < 0 && errno == EINTR);
    close(report);
    // Only a full-sized read carries an errno; end of file, or any other outcome, counts as a
    // successful exec.
    return got == static_cast<ssize_t>(sizeof failure) ? failure : 0;
}

pid_t PeerPid(int fd)
{
    ucred peer{};
    socklen_t size = sizeof peer;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0)
        return -1;
    // SO_PEERCRED names the connecting process; a peer under another user gets -1, which never
    // matches a started pid_.
    return peer.uid == geteuid() ? peer.pid : -1;
}

}  // namespace

bool WorkerProcess::Start(const std::string& program, const std::vector<std::string>& workerArguments,
                          const std::string& socketPath, int connectTimeoutMs, std::string* error)
{
    Stop();
    const int listener = SeqPacketListen(socketPath, error);
    if (listener < 0)
        return false;
    // argv points into arguments and is built before fork, so the child allocates nothing.
    std::vector<std::string> arguments = {program};
    arguments.insert(arguments.end(), workerArguments.begin(), workerArguments.end());
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    const long openMax = sysconf(_SC_OPEN_MAX);
    // A result of -1 or above 65536 (such as 1048576) becomes 65536; 1024 stays 1024.
    const int highestFd = openMax > 0 && openMax < 65536 ? static_cast<int>(openMax) : 65536;

    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
        *error = std::string("pipe2: ") + strerror(errno);
        close(listener);
        unlink(socketPath.c_str());
        return false;
    }
    const pid_t pid = fork();
    if (pid == 0)
        RunChild(argv.data(), report[1], highestFd);
    // The parent's write end must be closed, or the read in ExecFailure would never see end of
    // file.
    close(report[1]);
    if (pid < 0) {
        *error = std::string("fork: ") + strerror(errno);
        close(report[0]);
        close(listener);
        unlink(socketPath.c_str());
        return false;
    }
    // Set before ExecFailure, so Stop reaps the child that exited with 127.
    pid_ = pid;
    if (const int failure = ExecFailure(report[0]); failure != 0) {
        *error = "cannot run " + program + ": " + strerror(failure);
        close(listener);
        unlink(socketPath.c_str());
        Stop();
        return false;
    }
    // Only the worker just started is admitted; anyone else who connects
    // in the meantime is turned away.
    for (;;) {
        const int peer = SeqPacketAccept(listener, connectTimeoutMs);
        if (peer < 0) {
            *error = "the worker did not connect to " + socketPath;
            break;
        }
        if (PeerPid(peer) == pid_) {
            connection_ = peer;
            break;
        }
        close(peer);
    }
    // The listener and the path go in both outcomes; an accepted connection stays open.
    close(listener);
    unlink(socketPath.c_str());
    if (connection_ < 0) {
        Stop();
        return false;
    }
    return true;
}

// The unreaped child stays a zombie, so its process id cannot be reused before Stop's waitpid.
void WorkerProcess::Kill() const
{
    if (pid_ > 0)
        kill(pid_, SIGKILL);
}

void WorkerProcess::Stop()
{
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        int status = 0;
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
    }
    if (connection_ >= 0) {
        close(connection_);
        connection_ = -1;
    }
}

bool WorkerProcess::Alive()
{
    if (pid_ <= 0)
        return false;
    int status = 0;
    // WNOHANG returns 0 while the child runs; any other result, the reaped pid or -1, is treated
    // as ended. pid_ is cleared first, so Stop only closes the connection.
    const pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == 0)
        return true;
    pid_ = -1;
    Stop();
    return false;
}

}  // namespace velm::platform
