// The host program's process: started as the desktop user in the active
// graphical session, terminated and reaped by its owner.
#ifndef VELM_LIBSDK_LIBPNX_HOSTPROCESS_H
#define VELM_LIBSDK_LIBPNX_HOSTPROCESS_H

#include <sys/types.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "common/LibUTK.h"

namespace velm::pnx {

// What the new process gets: the program, its three arguments and the
// one-time token that admits it on the link (in its environment, never on
// its command line, which other users can read).
struct HostCommand {
    std::string program;
    std::vector<std::string> arguments;
    std::string token;
};

// The user and environment the host runs with. Filled by ResolveDesktop;
// an empty user means "as the caller, with the caller's environment".
struct DesktopTarget {
    bool switchUser = false;
    uid_t uid = 0;
    gid_t gid = 0;
    std::string userName;
    std::string home;
    std::vector<std::string> environment;  // NAME=value, used when switchUser
    std::vector<std::string> set;          // the session's display variables, over the caller's own
    std::vector<std::string> unset;        // variables of the caller's the session rules out
};

// Finds the active seat0 session through sd-login and decides how the host
// is started there, with the session's display (DesktopSession.h); every
// step that fails is logged as a warning and the start goes on with what was
// found (as the caller, with the caller's environment, at worst).
DesktopTarget ResolveDesktop(UTK_LOG log);

class HostProcess {
public:
    HostProcess() = default;
    ~HostProcess();
    HostProcess(const HostProcess&) = delete;
    HostProcess& operator=(const HostProcess&) = delete;

    // Starts the process; false (with the system error in *error) when the
    // program could not be executed.
    bool Start(const HostCommand& command, const DesktopTarget& target, int* error);
    // Kills the process if it runs and reaps it. Failures are swallowed.
    void Terminate();
    // Waits up to timeoutMs for the process to end by itself and reaps it;
    // true when no process is left.
    bool WaitExit(uint32_t timeoutMs);
    bool Started() const;
    pid_t Pid() const;

private:
    mutable std::mutex mutex_;
    pid_t pid_ = -1;
};

}  // namespace velm::pnx

#endif  // VELM_LIBSDK_LIBPNX_HOSTPROCESS_H
