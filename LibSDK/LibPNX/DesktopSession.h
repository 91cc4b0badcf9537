// The display of the active graphical session, for the host's window.
//
// The service's own environment is a poor guide: a user service started
// before the desktop, or kept by the user manager across a log-out and a
// new log-in, holds no display or a stale one. So the session is asked:
// sd-login for its type and X display, the user's systemd manager for the
// variables the desktop imported into it (GNOME, Plasma and sway do), and the
// runtime folder for the compositor sockets that answer, the session's own
// first. What is found wins over the service's own values.
#ifndef VELM_LIBSDK_LIBPNX_DESKTOPSESSION_H
#define VELM_LIBSDK_LIBPNX_DESKTOPSESSION_H

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace velm::pnx {

struct SessionFacts {
    std::string type;                             // "wayland", "x11", "tty", or empty when unknown
    std::string display;                          // the X display sd-login has for the session
    std::string runtimeDir;                       // the session user's runtime folder
    std::vector<std::string> managerEnvironment;  // NAME=value of the user's systemd manager, now
    std::vector<std::string> waylandSockets;      // live compositor sockets in runtimeDir, the session's own first
    std::string xauthority;                       // a display manager's cookie file for the display, if found
};

// What the host's environment gets: `set` (NAME=value) replace the
// service's own values, `unset` (NAME) are taken away.
struct DisplayVariables {
    std::vector<std::string> set;
    std::vector<std::string> unset;
};

// The choice itself, from the facts alone:
//   XDG_RUNTIME_DIR, XDG_SESSION_TYPE and the session bus of the session;
//   on Wayland, WAYLAND_DISPLAY: the manager's when that socket answers,
//   else the first live socket (the session's own before others); never
//   the service's stale one when a live one is known;
//   off Wayland (an X11 or text session), no WAYLAND_DISPLAY at all;
//   DISPLAY: sd-login's for an X11 session, else the manager's (Xwayland);
//   XAUTHORITY: the manager's, else a display manager's cookie file; none
//   when a display was chosen but no cookie is known (Xlib then reads
//   ~/.Xauthority).
DisplayVariables ChooseDisplayVariables(const SessionFacts& facts);

// The names of the sockets "wayland-*" in `runtimeDir` that belong to `uid`
// and accept a connection. Those whose listening process `inSession` says
// belongs to the session come first; the rest follow in name order.
std::vector<std::string> LiveWaylandSockets(const std::string& runtimeDir, uid_t uid,
                                            const std::function<bool(pid_t)>& inSession);

}  // namespace velm::pnx

#endif  // VELM_LIBSDK_LIBPNX_DESKTOPSESSION_H
