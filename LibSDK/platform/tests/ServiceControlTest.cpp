/*
 * Tests how the service starts and stops. DecideStartMode is checked against the foreground flag
 * and INVOCATION_ID. StopSignal is checked for delivery and timed waits while the stop signals are
 * blocked, as main blocks them. NotifySystemd is checked sending state lines to the datagram
 * socket that NOTIFY_SOCKET names. ScopedVariable sets each environment value for one case and
 * restores it afterwards, so the cases stay apart.
 */
#include "platform/ServiceControl.h"
#include "platform/Thread.h"

#include "ScopedVariable.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace velm::platform {

using test::TempFolder;
using velm::test::ScopedVariable;

TEST(ServiceControl, StartModeFollowsForegroundFlagAndSystemd)
{
    struct Case {
        bool foreground;
        const char* invocationId;
        StartMode expected;
    };
    // Serve when foreground is asked for or INVOCATION_ID holds any text; unset or empty without
    // the flag gives NotAService.
    const Case cases[] = {
        {true, nullptr, StartMode::Serve},
        {false, "4f1c2a9e0d2b4c7e9f3a1b2c3d4e5f60", StartMode::Serve},
        {true, "4f1c2a9e0d2b4c7e9f3a1b2c3d4e5f60", StartMode::Serve},
        {false, nullptr, StartMode::NotAService},
        {false, "", StartMode::NotAService},
    };
    for (const Case& c : cases) {
        // A null value unsets the variable for the case, so the test's own environment cannot
        // decide the result.
        ScopedVariable invocation("INVOCATION_ID", c.invocationId);
        EXPECT_EQ(DecideStartMode(c.foreground), c.expected)
            << c.foreground << " " << (c.invocationId ? c.invocationId : "(unset)");
    }
}

namespace {
// Blocks the stop signals in the test's thread, as main does, and restores
// the mask afterwards.
class StopSignalTest : public testing::Test {
protected:
    void SetUp() override
    {
        // With a null set, this call only reads the current mask into saved_, which TearDown puts
        // back.
        pthread_sigmask(SIG_BLOCK, nullptr, &saved_);
        // Threads started afterwards, such as the waiter below, inherit this mask from the test's
        // thread.
        StopSignal::BlockInThisThread();
    }
    void TearDown() override { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }

    sigset_t saved_;
};
}  // namespace

TEST_F(StopSignalTest, AWaitingThreadReceivesEachStopSignal)
{
    // Each case pairs a way of raising a stop signal with the number Wait must return: RequestStop
    // gives SIGTERM, and a SIGINT sent to the process by kill is caught as well.
    const std::pair<void (*)(), int> cases[] = {
        {StopSignal::RequestStop, SIGTERM}, {[] { kill(getpid(), SIGINT); }, SIGINT},  // Ctrl+C in the terminal
    };
    for (const auto& [send, expected] : cases) {
        StopSignal stop;
        int received = 0;
        Thread waiter;
        // Wait blocks in its own thread; Join makes sure received was written before it is
        // checked.
        ASSERT_EQ(waiter.Start([&] { received = stop.Wait(); }), 0);
        send();
        waiter.Join();
        EXPECT_EQ(received, expected);
    }
}

TEST_F(StopSignalTest, WaitForTimesOutWhenNothingCame)
{
    StopSignal stop;
    int sig = -1;
    // 0 returns at once and 20 after a short wait; both give false and leave sig at -1.
    EXPECT_FALSE(stop.WaitFor(0, &sig));
    EXPECT_FALSE(stop.WaitFor(20, &sig));
    EXPECT_EQ(sig, -1);

    // The fixture blocks the signal, so once raised it stays pending and WaitFor returns true at
    // once with SIGTERM.
    StopSignal::RequestStop();
    EXPECT_TRUE(stop.WaitFor(10000, &sig));
    EXPECT_EQ(sig, SIGTERM);
}

namespace {
// A datagram socket standing in for systemd's notify socket.
class NotifyListener {
public:
    // name: a path, or '@' and an abstract name.
    explicit NotifyListener(const std::string& name)
    {
        // SOCK_CLOEXEC keeps the descriptor out of any program the process executes.
        fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // No terminator is copied: the length given to bind counts the name's bytes exactly, which
        // an abstract name needs.
        memcpy(address.sun_path, name.data(), name.size());
        // A leading '@' becomes the zero byte that marks a Linux abstract name, which has no file
        // on disk.
        if (name[0] == '@')
            address.sun_path[0] = '\0';
        // For example, "@abc" gives the offset of sun_path plus 4, covering the zero byte and
        // "abc".
        socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size());
        bound_ = bind(fd_, reinterpret_cast<sockaddr*>(&address), length) == 0;
    }
    ~NotifyListener() { close(fd_); }

    bool Bound() const { return bound_; }

    std::string Receive()
    {
        pollfd ready{fd_, POLLIN, 0};
        // The wait is bounded at 10000, so a missing datagram fails the comparison with a marker
        // text and does not hang the test.
        if (poll(&ready, 1, 10000) != 1)
            return "(nothing received)";
        // A datagram longer than 256 bytes would be cut; each state sent here is shorter.
        char datagram[256];
        ssize_t n = recv(fd_, datagram, sizeof(datagram), 0);
        return n < 0 ? "(receive failed)" : std::string(datagram, static_cast<size_t>(n));
    }

private:
    int fd_;
    bool bound_ = false;
};
}  // namespace

TEST(NotifySystemd, DeliversTheStateToPathAndAbstractSockets)
{
    TempFolder temp;
    const std::string names[] = {
        temp / "notify",
        "@velm-platform-test-" + std::to_string(getpid()),
    };
    for (const std::string& name : names) {
        NotifyListener listener(name);
        ASSERT_TRUE(listener.Bound()) << name << ": " << strerror(errno);
        // The variable is set only after binding, so each NotifySystemd call in the loop finds a
        // bound listener.
        ScopedVariable notify("NOTIFY_SOCKET", name.c_str());
        for (const char* state : {"READY=1", "STATUS=serving on 127.0.0.1:9000", "STOPPING=1"}) {
            EXPECT_TRUE(NotifySystemd(state)) << name;
            EXPECT_EQ(listener.Receive(), state) << name;
        }
    }
}

TEST(NotifySystemd, DoesNothingWithoutAUsableSocket)
{
    TempFolder temp;
    // Unset, empty, a bare "@" and a relative path each make NotifySystemd return false.
    const char* values[] = {nullptr, "", "@", "relative/notify"};
    for (const char* value : values) {
        ScopedVariable notify("NOTIFY_SOCKET", value);
        EXPECT_FALSE(NotifySystemd("READY=1")) << (value ? value : "(unset)");
    }
    // A path in the folder where nothing is bound: the send fails and NotifySystemd reports false.
    std::string noListener = temp / "gone";
    ScopedVariable notify("NOTIFY_SOCKET", noListener.c_str());
    EXPECT_FALSE(NotifySystemd("READY=1"));
}

}  // namespace velm::platform
