#include "common/CLWS.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace velm {
namespace {

// A port nobody listens on right now.
int FreePort()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    socklen_t length = sizeof sa;
    getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &length);
    close(fd);
    return ntohs(sa.sin_port);
}

bool Accepts(int port)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<uint16_t>(port));
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected = connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
    close(fd);
    return connected;
}

TEST(CLWS, SendingWithoutAClientWritesNothing)
{
    CLWS endpoint;
    EXPECT_FALSE(endpoint.SendPacket("{}", 0, kClwsText));  // never started
    ASSERT_TRUE(endpoint.StartupService(FreePort(), nullptr, nullptr));
    EXPECT_FALSE(endpoint.SendPacket("{}", 0, kClwsText));  // started, nobody connected
    EXPECT_EQ(endpoint.SendCapacity(), CLWS::kSendCapacity);
    endpoint.CleanupService();
}

TEST(CLWS, StartAndCleanUpAreIdempotent)
{
    CLWS endpoint;
    endpoint.CleanupService();  // never started: nothing happens
    EXPECT_FALSE(endpoint.IsRunning());

    const int port = FreePort();
    ASSERT_TRUE(endpoint.StartupService(port, nullptr, nullptr));
    EXPECT_TRUE(endpoint.StartupService(port, nullptr, nullptr));  // still the one endpoint
    EXPECT_TRUE(Accepts(port));
    EXPECT_EQ(endpoint.ReceiveCapacity(), CLWS::kReceiveCapacity);

    endpoint.CleanupService();
    EXPECT_FALSE(endpoint.IsRunning());
    EXPECT_FALSE(Accepts(port));
    endpoint.CleanupService();

    ASSERT_TRUE(endpoint.StartupService(port, nullptr, nullptr));  // and again after a stop
    EXPECT_TRUE(Accepts(port));
}

TEST(CLWS, TakenPortFailsTheStart)
{
    CLWS first;
    CLWS second;
    const int port = FreePort();
    ASSERT_TRUE(first.StartupService(port, nullptr, nullptr));
    EXPECT_FALSE(second.StartupService(port, nullptr, nullptr));
    EXPECT_FALSE(second.IsRunning());
    EXPECT_TRUE(Accepts(port));
}

TEST(CLWS, NoUsableAddressFailsTheStart)
{
    CLWS endpoint;
    ClwsOptions options;
    options.listen = {"192.0.2.1"};  // TEST-NET-1: never an address of this machine
    endpoint.SetOptions(options);
    EXPECT_FALSE(endpoint.StartupService(FreePort(), nullptr, nullptr));
}

}  // namespace
}  // namespace velm
