/*
 * Starts the host program in the active graphical session and tracks its process. ResolveDesktop
 * binds libsystemd at run time, finds the active seat0 session, gathers its facts and turns the
 * chosen display variables into a DesktopTarget. That target runs the host as the caller when the
 * session belongs to the service's own user, or as the session user when the service is root;
 * otherwise it stays empty. HostProcess::Start builds every string and pointer array before fork,
 * and the child drops descriptors, switches user and execs. The parent learns of an exec failure
 * through a close-on-exec pipe, and Terminate and WaitExit reap the child under the mutex that
 * guards pid_.
 */
#include "HostProcess.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <thread>

#include "DesktopSession.h"
#include "platform/DynamicLibrary.h"

// ChildEnvironment walks this to copy the service's own environment when no user switch happens.
extern char** environ;

namespace velm::pnx {
namespace {

// The name under which the child finds its one-time token. Any inherited value of this name is
// dropped, so only the current token reaches the host.
constexpr char kTokenVariable[] = "VELM_INKPAD_TOKEN";

// The few sd-login and sd-bus calls the host start needs, bound at run time
// so that a machine without libsystemd still starts the host as the caller.
using SeatGetActive = int (*)(const char* seat, char** session, uid_t* uid);
using SessionGetString = int (*)(const char* session, char** value);
using PidGetSession = int (*)(pid_t pid, char** session);
using BusOpenUser = int (*)(void** bus);
using BusSetMethodCallTimeout = int (*)(void* bus, uint64_t microseconds);
using BusGetPropertyStrv = int (*)(void* bus, const char* destination, const char* path, const char* interface,
                                   const char* member, void* error, char*** value);
using BusFlushCloseUnref = void* (*)(void* bus);

struct Passwd {
    bool found = false;
    uid_t uid = 0;
    gid_t gid = 0;
    std::string name, home, shell;
};

Passwd LookUpUser(uid_t uid, int* error)
{
    Passwd user;
    // The 16 KiB buffer holds the entry's strings. *error gets getpwuid_r's code, or ENOENT when
    // the call succeeds but finds no such user (rc 0, result null). The strings are copied out
    // before the buffer goes away.
    std::vector<char> buffer(16384);
    struct passwd entry {};
    struct passwd* result = nullptr;
    const int rc = getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &result);
    if (rc != 0 || result == nullptr) {
        *error = rc != 0 ? rc : ENOENT;
        return user;
    }
    user.found = true;
    user.uid = entry.pw_uid;
    user.gid = entry.pw_gid;
    user.name = entry.pw_name;
    user.home = entry.pw_dir;
    user.shell = entry.pw_shell;
    return user;
}

std::string SessionString(SessionGetString get, const char* session, int* error)
{
    // An unbound sd_session_get_* function counts as ENOSYS. sd-login returns negative errno
    // values, so -rc is stored, and the malloc'd value is freed once copied. *error is written
    // only on failure.
    if (get == nullptr) {
        *error = ENOSYS;
        return std::string();
    }
    char* value = nullptr;
    const int rc = get(session, &value);
    if (rc < 0 || value == nullptr) {
        *error = -rc;
        return std::string();
    }
    std::string text(value);
    std::free(value);
    return text;
}

// The environment of the caller's systemd user manager as it is now: what
// the desktop imported into it when the session started.
std::vector<std::string> ManagerEnvironment(const platform::DynamicLibrary& systemd)
{
    // Two seconds in microseconds, so a manager that does not answer cannot hold up the host start
    // for long.
    constexpr uint64_t kCallTimeoutUs = 2000000;
    auto open = systemd.Function<BusOpenUser>("sd_bus_open_user");
    auto get = systemd.Function<BusGetPropertyStrv>("sd_bus_get_property_strv");
    auto release = systemd.Function<BusFlushCloseUnref>("sd_bus_flush_close_unref");
    auto timeout = systemd.Function<BusSetMethodCallTimeout>("sd_bus_set_method_call_timeout");
    std::vector<std::string> environment;
    void* bus = nullptr;
    // Without one of the three required functions, or without a user bus, the result is empty and
    // the facts have no manager variables.
    if (open == nullptr || get == nullptr || release == nullptr || open(&bus) < 0 || bus == nullptr)
        return environment;
    // The timeout setter is optional; without it the bus keeps its default timeout.
    if (timeout != nullptr)
        timeout(bus, kCallTimeoutUs);
    char** values = nullptr;
    if (get(bus, "org.freedesktop.systemd1", "/org/freedesktop/systemd1", "org.freedesktop.systemd1.Manager",
            "Environment", nullptr, &values) >= 0 &&
        values != nullptr) {
        // The strv ends with a null entry. Each string and then the array itself are freed,
        // because the caller owns what sd_bus_get_property_strv returns.
        for (char** value = values; *value != nullptr; ++value) {
            environment.emplace_back(*value);
            std::free(*value);
        }
        std::free(values);
    }
    release(bus);
    return environment;
}

// What the session is, as far as it can be found out (see DesktopSession.h).
SessionFacts GatherSessionFacts(UTK_LOG log, const platform::DynamicLibrary& systemd, const char* session, uid_t uid)
{
    SessionFacts facts;
    int error = 0;
    // Both calls share error, which keeps the last failure. The warning may therefore carry the
    // type call's code when the display call merely returned an empty string.
    facts.type = SessionString(systemd.Function<SessionGetString>("sd_session_get_type"), session, &error);
    facts.display = SessionString(systemd.Function<SessionGetString>("sd_session_get_display"), session, &error);
    // A Wayland session without an X display is expected, so only other session types log this.
    if (facts.display.empty() && facts.type != "wayland")
        UTK_Log_Print(log, u"PNX::CreateINKProcess::sd_session_get_display() warning: %d", error);
    const bool self = uid == geteuid();
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // The service's XDG_RUNTIME_DIR is used only when the session belongs to the service's own
    // user and the value is absolute. Otherwise the folder is /run/user/<uid>, for example
    // /run/user/1000 for uid 1000.
    facts.runtimeDir = self && runtime != nullptr && runtime[0] == '/' ? runtime : "/run/user/" + std::to_string(uid);
    // sd_bus_open_user reaches the service's own user manager, so its environment is read only
    // when that user owns the session.
    if (self)
        facts.managerEnvironment = ManagerEnvironment(systemd);
    auto pidGetSession = systemd.Function<PidGetSession>("sd_pid_get_session");
    const std::string id = session;
    // A socket counts as the session's own when sd-login puts its listening process in the same
    // session id. If sd_pid_get_session is unbound, no socket counts as the session's, and only
    // name order remains.
    facts.waylandSockets = LiveWaylandSockets(facts.runtimeDir, uid, [&](pid_t pid) {
        char* owner = nullptr;
        const bool same =
            pidGetSession != nullptr && pidGetSession(pid, &owner) >= 0 && owner != nullptr && id == owner;
        std::free(owner);
        return same;
    });
    // Display managers that keep the X cookie in the runtime folder.
    const std::string cookie = facts.runtimeDir + "/gdm/Xauthority";
    // Only the file's existence is checked, not whether it can be read.
    if (access(cookie.c_str(), F_OK) == 0)
        facts.xauthority = cookie;
    return facts;
}

// Space-separated, for the log line; an empty list gives an empty string.
std::string Joined(const std::vector<std::string>& texts)
{
    std::string joined;
    for (const std::string& text : texts)
        joined += (joined.empty() ? "" : " ") + text;
    return joined;
}

}  // namespace

DesktopTarget ResolveDesktop(UTK_LOG log)
{
    DesktopTarget target;
    platform::DynamicLibrary systemd;
    if (!systemd.Open("libsystemd.so.0"))
        return target;  // no sd-login: the caller's own session it is
    auto seatGetActive = systemd.Function<SeatGetActive>("sd_seat_get_active");
    if (seatGetActive == nullptr) {
        UTK_Log_Print(log, u"PNX::CreateINKProcess::GetProcAddress(sd_seat_get_active) warning: %d", ENOSYS);
        return target;
    }
    char* session = nullptr;
    uid_t uid = 0;
    // Only seat0 is asked. The call returns the active session's id and its owner's uid, and the
    // id must be freed.
    const int rc = seatGetActive("seat0", &session, &uid);
    if (rc < 0 || session == nullptr) {
        UTK_Log_Print(log, u"PNX::CreateINKProcess::sd_seat_get_active() warning: %d", -rc);
        std::free(session);
        return target;
    }
    const SessionFacts facts = GatherSessionFacts(log, systemd, session, uid);
    const DisplayVariables chosen = ChooseDisplayVariables(facts);
    UTK_Log_Print(log, u"PNX::CreateINKProcess() session %hs (%hs): %hs", session,
                  facts.type.empty() ? "unknown type" : facts.type.c_str(), Joined(chosen.set).c_str());
    std::free(session);

    if (uid == geteuid()) {
        // The service runs as the desktop user: start directly, with the
        // session's display over whatever the service's environment says.
        target.set = chosen.set;
        target.unset = chosen.unset;
        return target;
    }
    // Running the host as another user needs root. A non-root service keeps its own identity and
    // its own environment, and gets none of the session's set or unset variables, because target
    // stays empty.
    if (geteuid() != 0) {
        UTK_Log_Print(log, u"PNX::CreateINKProcess::setuid() warning: %d", EPERM);
        return target;
    }
    int error = 0;
    const Passwd user = LookUpUser(uid, &error);
    if (!user.found) {
        UTK_Log_Print(log, u"PNX::CreateINKProcess::getpwuid() warning: %d", error);
        return target;
    }
    target.switchUser = true;
    target.uid = user.uid;
    target.gid = user.gid;
    target.userName = user.name;
    target.home = user.home;
    // A fresh environment for the other user. Of the service's own variables only LANG survives,
    // replacing the C.UTF-8 default in the last slot. The session's set variables are appended;
    // unset needs no handling because nothing inherited is there to remove.
    target.environment = {"HOME=" + user.home,
                          "USER=" + user.name,
                          "LOGNAME=" + user.name,
                          "SHELL=" + user.shell,
                          "PATH=/usr/local/bin:/usr/bin:/bin",
                          "LANG=C.UTF-8"};
    if (const char* lang = std::getenv("LANG"))
        target.environment.back() = std::string("LANG=") + lang;
    target.environment.insert(target.environment.end(), chosen.set.begin(), chosen.set.end());
    return target;
}

HostProcess::~HostProcess()
{
    // Destroying the object kills and reaps a host still running.
    Terminate();
}

namespace {

// Everything the child needs, made before fork: after it the child may only
// make system calls.
struct ChildPlan {
    std::vector<std::string> environment, arguments;
    std::vector<char*> envp, argv;
    std::vector<gid_t> groups;
    // The child closes every descriptor from 3 up to, but not including, this value.
    int highestFd = 0;
};

// The pointers point into the strings' own buffers and end with the null that execve needs. They
// stay valid only while texts is neither modified nor destroyed.
std::vector<char*> Pointers(std::vector<std::string>& texts)
{
    std::vector<char*> pointers;
    for (std::string& text : texts)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// The service's own environment without a token of its own, plus the
// session's variables; or, for another user, that user's environment.
std::vector<std::string> ChildEnvironment(const HostCommand& command, const DesktopTarget& target)
{
    std::vector<std::string> environment;
    if (target.switchUser) {
        environment = target.environment;
    } else {
        // The session's values replace the service's own, and what the
        // session rules out goes.
        std::vector<std::string> replaced = target.unset;
        replaced.push_back(kTokenVariable);
        for (const std::string& assignment : target.set)
            replaced.push_back(assignment.substr(0, assignment.find('=')));
        for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
            const std::string_view text(*entry);
            // An entry without '=' is compared as a whole.
            const std::string_view name = text.substr(0, text.find('='));
            if (std::find(replaced.begin(), replaced.end(), name) == replaced.end())
                environment.emplace_back(text);
        }
        environment.insert(environment.end(), target.set.begin(), target.set.end());
    }
    // The token comes last in both branches, after every other variable.
    environment.push_back(std::string(kTokenVariable) + "=" + command.token);
    return environment;
}

std::vector<gid_t> SupplementaryGroups(const DesktopTarget& target)
{
    std::vector<gid_t> groups;
    if (!target.switchUser)
        return groups;
    // Room for 64 groups first. When the user is in more, getgrouplist fails and sets count to the
    // number needed, and one retry is made at that size. The final resize trims the vector to the
    // real count.
    int count = 64;
    groups.resize(static_cast<size_t>(count));
    if (getgrouplist(target.userName.c_str(), target.gid, groups.data(), &count) < 0) {
        groups.resize(static_cast<size_t>(count));
        getgrouplist(target.userName.c_str(), target.gid, groups.data(), &count);
    }
    groups.resize(static_cast<size_t>(count));
    return groups;
}

void PlanChild(const HostCommand& command, const DesktopTarget& target, ChildPlan* plan)
{
    plan->environment = ChildEnvironment(command, target);
    plan->envp = Pointers(plan->environment);
    plan->arguments = command.arguments;
    plan->arguments.insert(plan->arguments.begin(), command.program);
    plan->argv = Pointers(plan->arguments);
    plan->groups = SupplementaryGroups(target);
    const long openMax = sysconf(_SC_OPEN_MAX);
    // The bound for the child's close loop is sysconf's value when it lies between 1 and 65535,
    // else 65536. An unlimited or huge limit therefore cannot make the child loop through millions
    // of descriptors.
    plan->highestFd = openMax > 0 && openMax < 65536 ? static_cast<int>(openMax) : 65536;
}

// The child: its own session, no descriptor of the service but the report
// pipe (closed by exec), the desktop user if one was found. What stops the
// exec goes back through the pipe.
[[noreturn]] void RunChild(const ChildPlan& plan, const DesktopTarget& target, int report)
{
    // Its own session detaches the host from the service's controlling terminal and process group.
    setsid();
    const int devNull = open("/dev/null", O_RDONLY);
    // stdin becomes /dev/null. If open returns 0, stdin was closed and the new descriptor already
    // is stdin, so it is kept.
    if (devNull >= 0 && devNull != 0) {
        dup2(devNull, 0);
        close(devNull);
    }
    // Descriptors 0 to 2 are spared, so stdout and stderr stay as the service had them.
    for (int fd = 3; fd < plan.highestFd; ++fd)
        if (fd != report)
            close(fd);
    int failure = 0;
    if (target.switchUser) {
        // Groups first, the user last: after setuid nothing else may change.
        if (setgroups(plan.groups.size(), plan.groups.data()) != 0 || setgid(target.gid) != 0 ||
            setuid(target.uid) != 0)
            failure = errno;
        else if (chdir(target.home.c_str()) != 0 && chdir("/") != 0)
            failure = errno;
    }
    if (failure == 0) {
        execve(plan.argv[0], plan.argv.data(), plan.envp.data());
        failure = errno;
    }
    // The errno goes back to the parent through the pipe. Exit status 127 is the usual one for a
    // command that could not be run.
    ssize_t ignored = write(report, &failure, sizeof failure);
    (void)ignored;
    _exit(127);
}

// The report pipe closes without a word when the exec succeeded; otherwise
// the child's error comes through (into *error) and the child is reaped.
bool WaitForExec(pid_t child, int report, int* error)
{
    int childError = 0;
    ssize_t got;
    do {
        got = read(report, &childError, sizeof childError);
    } while (got < 0 && errno == EINTR);
    close(report);
    // Zero bytes means EOF, because exec closed the write end through O_CLOEXEC; that, or any
    // short read, counts as success. Only a whole int is an error.
    if (got != static_cast<ssize_t>(sizeof childError))
        return true;
    int status = 0;
    // The failed child has already called _exit, so it is reaped here and leaves no zombie.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    *error = childError;
    return false;
}

}  // namespace

bool HostProcess::Start(const HostCommand& command, const DesktopTarget& target, int* error)
{
    // The lock is held through fork and the exec wait, so Terminate and WaitExit cannot see a
    // half-started process.
    std::lock_guard<std::mutex> lock(mutex_);
    *error = 0;
    ChildPlan plan;
    PlanChild(command, target, &plan);
    int report[2];
    // O_CLOEXEC makes the child's exec close its write end, which gives the parent EOF. The parent
    // closes its own copy right after fork, or the read would never end.
    if (pipe2(report, O_CLOEXEC) != 0) {
        *error = errno;
        return false;
    }
    const pid_t pid = fork();
    if (pid < 0) {
        *error = errno;
        close(report[0]);
        close(report[1]);
        return false;
    }
    if (pid == 0)
        RunChild(plan, target, report[1]);
    close(report[1]);
    if (!WaitForExec(pid, report[0], error))
        return false;
    // pid_ is recorded only once the exec is confirmed; a child whose exec failed has already been
    // reaped.
    pid_ = pid;
    return true;
}

void HostProcess::Terminate()
{
    std::lock_guard<std::mutex> lock(mutex_);
    // No process, or one already reaped: nothing to kill.
    if (pid_ <= 0)
        return;
    // SIGKILL gives no grace period; a caller that wants the host to end by itself calls WaitExit
    // first.
    kill(pid_, SIGKILL);
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
}

bool HostProcess::WaitExit(uint32_t timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (pid_ <= 0)
                return true;
            int status = 0;
            // WNOHANG polls without blocking. ECHILD means there is no such child left to wait
            // for, so it counts as gone.
            const pid_t done = waitpid(pid_, &status, WNOHANG);
            if (done == pid_ || (done < 0 && errno == ECHILD)) {
                pid_ = -1;
                return true;
            }
        }
        // The lock has already been released, so Started, Pid and Terminate are not held up during
        // the 10 ms sleeps. A timeoutMs of 0 gives exactly one poll.
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

bool HostProcess::Started() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return pid_ > 0;
}

pid_t HostProcess::Pid() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return pid_;
}

}  // namespace velm::pnx
