#include "HostProcess.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/DynamicLibrary.h"

extern char** environ;

namespace velm::pnx {
namespace {

constexpr char kTokenVariable[] = "VELM_INKPAD_TOKEN";

// The few sd-login calls the host start needs, bound at run time so that a
// machine without libsystemd still starts the host as the caller.
using SeatGetActive = int (*)(const char* seat, char** session, uid_t* uid);
using SessionGetString = int (*)(const char* session, char** value);

struct Passwd {
    bool found = false;
    uid_t uid = 0;
    gid_t gid = 0;
    std::string name, home, shell;
};

Passwd LookUpUser(uid_t uid, int* error)
{
    Passwd user;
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

// The display variables of the session, for a host that the environment of
// the caller does not place on the desktop.
std::vector<std::string> SessionVariables(UTK_LOG log, SessionGetString getDisplay, SessionGetString getType,
                                          const char* session, uid_t uid)
{
    std::vector<std::string> variables;
    const std::string runtime = "/run/user/" + std::to_string(uid);
    variables.push_back("XDG_RUNTIME_DIR=" + runtime);
    variables.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=" + runtime + "/bus");
    int error = 0;
    const std::string type = SessionString(getType, session, &error);
    if (!type.empty())
        variables.push_back("XDG_SESSION_TYPE=" + type);
    if (type == "wayland")
        variables.push_back("WAYLAND_DISPLAY=wayland-0");
    const std::string display = SessionString(getDisplay, session, &error);
    if (!display.empty()) {
        variables.push_back("DISPLAY=" + display);
        // Display managers that keep the X cookie in the runtime folder.
        const std::string cookie = runtime + "/gdm/Xauthority";
        if (access(cookie.c_str(), F_OK) == 0)
            variables.push_back("XAUTHORITY=" + cookie);
    }
    else if (type != "wayland")
        UTK_Log_Print(log, u"PNX::CreateINKProcess::sd_session_get_display() warning: %d", error);
    return variables;
}

bool HasVariable(const std::string& assignment)
{
    const std::string name = assignment.substr(0, assignment.find('='));
    return std::getenv(name.c_str()) != nullptr;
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
    const int rc = seatGetActive("seat0", &session, &uid);
    if (rc < 0 || session == nullptr) {
        UTK_Log_Print(log, u"PNX::CreateINKProcess::sd_seat_get_active() warning: %d", -rc);
        std::free(session);
        return target;
    }
    auto getDisplay = systemd.Function<SessionGetString>("sd_session_get_display");
    auto getType = systemd.Function<SessionGetString>("sd_session_get_type");
    const std::vector<std::string> variables = SessionVariables(log, getDisplay, getType, session, uid);
    std::free(session);

    if (uid == geteuid()) {
        // The service runs as the desktop user: start directly, filling in
        // only what a user service's environment may lack.
        for (const std::string& variable : variables)
            if (!HasVariable(variable))
                target.additions.push_back(variable);
        return target;
    }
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
    target.environment = {"HOME=" + user.home, "USER=" + user.name, "LOGNAME=" + user.name,
                          "SHELL=" + user.shell, "PATH=/usr/local/bin:/usr/bin:/bin", "LANG=C.UTF-8"};
    if (const char* lang = std::getenv("LANG"))
        target.environment.back() = std::string("LANG=") + lang;
    target.environment.insert(target.environment.end(), variables.begin(), variables.end());
    return target;
}

HostProcess::~HostProcess()
{
    Terminate();
}

namespace {

// Everything the child needs, made before fork: after it the child may only
// make system calls.
struct ChildPlan {
    std::vector<std::string> environment, arguments;
    std::vector<char*> envp, argv;
    std::vector<gid_t> groups;
    int highestFd = 0;
};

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
        for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry)
            if (std::strncmp(*entry, kTokenVariable, sizeof kTokenVariable - 1) != 0)
                environment.emplace_back(*entry);
        environment.insert(environment.end(), target.additions.begin(), target.additions.end());
    }
    environment.push_back(std::string(kTokenVariable) + "=" + command.token);
    return environment;
}

std::vector<gid_t> SupplementaryGroups(const DesktopTarget& target)
{
    std::vector<gid_t> groups;
    if (!target.switchUser)
        return groups;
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
    plan->highestFd = openMax > 0 && openMax < 65536 ? static_cast<int>(openMax) : 65536;
}

// The child: its own session, no descriptor of the service but the report
// pipe (closed by exec), the desktop user if one was found. What stops the
// exec goes back through the pipe.
[[noreturn]] void RunChild(const ChildPlan& plan, const DesktopTarget& target, int report)
{
    setsid();
    const int devNull = open("/dev/null", O_RDONLY);
    if (devNull >= 0 && devNull != 0) {
        dup2(devNull, 0);
        close(devNull);
    }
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
    if (got != static_cast<ssize_t>(sizeof childError))
        return true;
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    *error = childError;
    return false;
}

}  // namespace

bool HostProcess::Start(const HostCommand& command, const DesktopTarget& target, int* error)
{
    std::lock_guard<std::mutex> lock(mutex_);
    *error = 0;
    ChildPlan plan;
    PlanChild(command, target, &plan);
    int report[2];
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
    pid_ = pid;
    return true;
}

void HostProcess::Terminate()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (pid_ <= 0)
        return;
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
            const pid_t done = waitpid(pid_, &status, WNOHANG);
            if (done == pid_ || (done < 0 && errno == ECHILD)) {
                pid_ = -1;
                return true;
            }
        }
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
