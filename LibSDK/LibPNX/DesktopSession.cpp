/*
 * Works out the display variables that a process started in a desktop session should get.
 * ChooseDisplayVariables turns the session's facts and its manager's environment into NAME=value
 * entries to set and names to unset. LiveWaylandSockets lists the Wayland sockets in the runtime
 * folder that accept a connection, with the session's own sockets first.
 */
#include "DesktopSession.h"

#include <dirent.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace velm::pnx {
namespace {

std::string ValueOf(const std::vector<std::string>& environment, const std::string& name)
{
    // The '=' in the prefix keeps DISPLAY from matching a longer name; the first match wins.
    const std::string prefix = name + "=";
    for (const std::string& entry : environment)
        if (entry.compare(0, prefix.size(), prefix) == 0)
            return entry.substr(prefix.size());
    return std::string();
}

// WAYLAND_DISPLAY names a socket in the runtime folder, or gives its path.
std::string SocketName(const std::string& display, const std::string& runtimeDir)
{
    const std::string folder = runtimeDir + "/";
    // A path inside the runtime folder is cut to its bare name, so "/run/user/1000/wayland-0" with
    // that folder gives "wayland-0".
    if (display.compare(0, folder.size(), folder) == 0)
        return display.substr(folder.size());
    return display;
}

std::string WaylandDisplay(const SessionFacts& facts)
{
    const std::string wanted = SocketName(ValueOf(facts.managerEnvironment, "WAYLAND_DISPLAY"), facts.runtimeDir);
    const auto& live = facts.waylandSockets;
    // The manager's choice is kept only while its socket is live; otherwise the first live socket
    // is used, or none.
    if (!wanted.empty() && std::find(live.begin(), live.end(), wanted) != live.end())
        return wanted;
    return live.empty() ? std::string() : live.front();
}

}  // namespace

DisplayVariables ChooseDisplayVariables(const SessionFacts& facts)
{
    DisplayVariables chosen;
    auto set = [&chosen](const std::string& name, const std::string& value) {
        chosen.set.push_back(name + "=" + value);
    };
    if (!facts.runtimeDir.empty()) {
        set("XDG_RUNTIME_DIR", facts.runtimeDir);
        const std::string bus = ValueOf(facts.managerEnvironment, "DBUS_SESSION_BUS_ADDRESS");
        set("DBUS_SESSION_BUS_ADDRESS", bus.empty() ? "unix:path=" + facts.runtimeDir + "/bus" : bus);
    }
    if (!facts.type.empty())
        set("XDG_SESSION_TYPE", facts.type);

    if (facts.type == "wayland") {
        const std::string socket = WaylandDisplay(facts);
        if (!socket.empty())
            set("WAYLAND_DISPLAY", socket);
    } else if (!facts.type.empty()) {
        // A session of any other known type drops an inherited WAYLAND_DISPLAY; with no type known
        // nothing is touched.
        chosen.unset.push_back("WAYLAND_DISPLAY");
    }

    const std::string managerDisplay = ValueOf(facts.managerEnvironment, "DISPLAY");
    // An X11 session takes its own display first; other sessions prefer the manager's DISPLAY and
    // fall back to the session's.
    const std::string display = facts.type == "x11" && !facts.display.empty() ? facts.display
                                : !managerDisplay.empty()                     ? managerDisplay
                                                                              : facts.display;
    if (!display.empty()) {
        set("DISPLAY", display);
        const std::string managerCookie = ValueOf(facts.managerEnvironment, "XAUTHORITY");
        const std::string cookie = !managerCookie.empty() ? managerCookie : facts.xauthority;
        // XAUTHORITY is set or cleared only together with a DISPLAY; without one it is left alone.
        if (!cookie.empty())
            set("XAUTHORITY", cookie);
        else
            chosen.unset.push_back("XAUTHORITY");
    }
    return chosen;
}

std::vector<std::string> LiveWaylandSockets(const std::string& runtimeDir, uid_t uid,
                                            const std::function<bool(pid_t)>& inSession)
{
    std::vector<std::string> own, others;
    DIR* folder = opendir(runtimeDir.c_str());
    if (folder == nullptr)
        return own;
    while (const dirent* entry = readdir(folder)) {
        const std::string name = entry->d_name;
        if (name.compare(0, 8, "wayland-") != 0 || (name.size() > 5 && name.compare(name.size() - 5, 5, ".lock") == 0))
            continue;
        const std::string path = runtimeDir + "/" + name;
        struct stat info {};
        sockaddr_un address{};
        // lstat keeps symbolic links out; only sockets owned by uid whose path fits sun_path with
        // its terminating NUL are probed.
        if (lstat(path.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode) || info.st_uid != uid ||
            path.size() >= sizeof address.sun_path)
            continue;
        const int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (probe < 0)
            continue;
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        ucred peer{};
        socklen_t length = sizeof peer;
        // A socket file whose compositor has gone refuses the connection.
        if (connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
            const bool known = getsockopt(probe, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0;
            (known && inSession && inSession(peer.pid) ? own : others).push_back(name);
        }
        close(probe);
    }
    closedir(folder);
    // Each group is sorted by name so the order does not depend on the directory's order.
    std::sort(own.begin(), own.end());
    std::sort(others.begin(), others.end());
    own.insert(own.end(), others.begin(), others.end());
    return own;
}

}  // namespace velm::pnx
