// The host's display, chosen from what is known of the session: no display
// server is needed, the compositor sockets are plain listening sockets.
#include "DesktopSession.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <csignal>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/tests/TempFolder.h"

namespace velm::pnx {
namespace {

using Texts = std::vector<std::string>;

// Sorts a copy so the comparisons below check which entries were chosen and ignore the order
// ChooseDisplayVariables lists them in.
Texts Sorted(Texts texts)
{
    std::sort(texts.begin(), texts.end());
    return texts;
}

TEST(DisplayChoice, TheSessionsValuesWhateverTheServiceHas)
{
    const std::string run = "/run/user/1000";
    const std::string bus = "DBUS_SESSION_BUS_ADDRESS=unix:path=/run/user/1000/bus";
    // Each row holds a label for failure output, the session facts, the NAME=value entries
    // expected to be set, and the names expected to be removed; every row but the manager's
    // expects the bus address built from the runtime folder.
    const struct {
        const char* what;
        SessionFacts facts;
        Texts set;
        Texts unset;
    } cases[] = {
        {"X11: sd-login's display; no Wayland socket may take the host elsewhere",
         {"x11", ":0", run, {}, {"wayland-0"}, ""},
         {"XDG_RUNTIME_DIR=" + run, bus, "XDG_SESSION_TYPE=x11", "DISPLAY=:0"},
         {"WAYLAND_DISPLAY", "XAUTHORITY"}},
        {"X11 under GDM: its cookie in the runtime folder",
         {"x11", ":1", run, {}, {}, run + "/gdm/Xauthority"},
         {"XDG_RUNTIME_DIR=" + run, bus, "XDG_SESSION_TYPE=x11", "DISPLAY=:1", "XAUTHORITY=" + run + "/gdm/Xauthority"},
         {"WAYLAND_DISPLAY"}},
        {"Wayland without help: the live socket found, not wayland-0",
         {"wayland", "", run, {}, {"wayland-1"}, ""},
         {"XDG_RUNTIME_DIR=" + run, bus, "XDG_SESSION_TYPE=wayland", "WAYLAND_DISPLAY=wayland-1"},
         {}},
        {"Wayland: the manager's socket when it answers, with its Xwayland display and cookie",
         {"wayland",
          "",
          run,
          {"WAYLAND_DISPLAY=wayland-2", "DISPLAY=:5", "XAUTHORITY=" + run + "/.mutter-Xwaylandauth.Q1",
           "DBUS_SESSION_BUS_ADDRESS=unix:path=/run/user/1000/bus,guid=7"},
          {"wayland-1", "wayland-2"},
          ""},
         {"XDG_RUNTIME_DIR=" + run, "DBUS_SESSION_BUS_ADDRESS=unix:path=/run/user/1000/bus,guid=7",
          "XDG_SESSION_TYPE=wayland", "WAYLAND_DISPLAY=wayland-2", "DISPLAY=:5",
          "XAUTHORITY=" + run + "/.mutter-Xwaylandauth.Q1"},
         {}},
        {"Wayland: a manager's socket given as a path",
         {"wayland", "", run, {"WAYLAND_DISPLAY=" + run + "/wayland-2"}, {"wayland-1", "wayland-2"}, ""},
         {"XDG_RUNTIME_DIR=" + run, bus, "XDG_SESSION_TYPE=wayland", "WAYLAND_DISPLAY=wayland-2"},
         {}},
        {"Wayland: a manager's socket that no longer answers gives way to a live one",
         {"wayland", "", run, {"WAYLAND_DISPLAY=wayland-0"}, {"wayland-1"}, ""},
         {"XDG_RUNTIME_DIR=" + run, bus, "XDG_SESSION_TYPE=wayland", "WAYLAND_DISPLAY=wayland-1"},
         {}},
        {"Wayland with no live socket: nothing to say about it",
         {"wayland", "", run, {}, {}, ""},
         {"XDG_RUNTIME_DIR=" + run, bus, "XDG_SESSION_TYPE=wayland"},
         {}},
        {"Type unknown: only what is known", {"", "", run, {}, {}, ""}, {"XDG_RUNTIME_DIR=" + run, bus}, {}},
    };
    // Both lists are checked for every row, and the label is streamed so a failing row names
    // itself.
    for (const auto& c : cases) {
        const DisplayVariables chosen = ChooseDisplayVariables(c.facts);
        EXPECT_EQ(Sorted(chosen.set), Sorted(c.set)) << c.what;
        EXPECT_EQ(Sorted(chosen.unset), Sorted(c.unset)) << c.what;
    }
}

// Listening and stale compositor sockets in a runtime folder of our own.
class RuntimeFolder : public ::testing::Test {
protected:
    // Closing the listening sockets ends the compositors this fixture stands in for, so they do
    // not outlive the test.
    void TearDown() override
    {
        for (int fd : listeners_)
            close(fd);
    }
    // A socket file; listening (a compositor) or left behind by one that ended.
    void Socket(const std::string& name, bool listening)
    {
        // Binding creates the socket file, and listen makes it answer; a bound socket that is
        // closed unheard leaves a file that refuses connections, like a compositor that has ended.
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(fd, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = folder_ + "/" + name;
        // The temporary path plus the name must fit in sun_path, as strcpy does not check the
        // length.
        std::strcpy(address.sun_path, path.c_str());
        // An ASSERT here returns only from this helper, not from the test that calls it.
        ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        if (listening) {
            ASSERT_EQ(listen(fd, 4), 0);
            listeners_.push_back(fd);
        } else {
            close(fd);
        }
    }

    // temp_ is declared before folder_, so it is built first and folder_ can read its path.
    platform::test::TempFolder temp_;
    const std::string folder_ = temp_.Path();
    std::vector<int> listeners_;
};

// wayland-0 refuses connections, the .lock and pipewire names are not displays, and wayland-4 is a
// plain file, so only wayland-1 and wayland-3 remain, in name order.
TEST_F(RuntimeFolder, OnlySocketsThatAnswerTheSessionsOwnFirst)
{
    Socket("wayland-0", false);  // a compositor that has gone
    Socket("wayland-1", true);
    Socket("wayland-3", true);
    Socket("wayland-3.lock", true);  // not a display
    Socket("pipewire-0", true);
    const std::string plain = folder_ + "/wayland-4";
    std::system(("touch '" + plain + "'").c_str());  // not a socket

    EXPECT_EQ(LiveWaylandSockets(folder_, geteuid(), nullptr), (Texts{"wayland-1", "wayland-3"}));
    // This process listens on both: the session's own are those of its processes.
    EXPECT_EQ(LiveWaylandSockets(folder_, geteuid(), [](pid_t pid) { return pid == getpid(); }),
              (Texts{"wayland-1", "wayland-3"}));
    // With a user id that owns none of the files, nothing qualifies.
    EXPECT_EQ(LiveWaylandSockets(folder_, geteuid() + 1, nullptr), Texts{});  // another user's files
    // A runtime folder that does not exist yields an empty list, not a failure.
    EXPECT_EQ(LiveWaylandSockets(folder_ + "/missing", geteuid(), nullptr), Texts{});
}

// Only the child's socket belongs to the session, so wayland-1 comes before wayland-0 even though
// name order would put it second.
TEST_F(RuntimeFolder, TheSessionsCompositorBeforeAnotherOnes)
{
    Socket("wayland-0", true);
    // wayland-1 is served by another process: a child that listens for us.
    int ready[2];
    // The pipe makes the parent wait until the child is listening; without it the scan could run
    // before wayland-1 exists.
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    // The child leaves with _exit so it runs none of the test framework's exit handlers.
    if (child == 0) {
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, (folder_ + "/wayland-1").c_str());
        if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 4) != 0)
            _exit(1);
        char byte = 1;
        if (write(ready[1], &byte, 1) != 1)
            _exit(1);
        // pause keeps the listening socket open until the parent kills the child.
        pause();
        _exit(0);
    }
    // With the parent's write end closed, the read returns 0 instead of blocking if the child ends
    // before writing, and the assertion fails.
    close(ready[1]);
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    close(ready[0]);
    EXPECT_EQ(LiveWaylandSockets(folder_, geteuid(), [child](pid_t pid) { return pid == child; }),
              (Texts{"wayland-1", "wayland-0"}));
    // Killing and then waiting reaps the child, so no zombie is left behind.
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
}

}  // namespace
}  // namespace velm::pnx
