#include "common/CLWS.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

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


// What an endpoint's handler saw, for the tests of the two roles together.
struct Seen {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<int32_t> states;
    std::vector<std::string> messages;

    static void Handler(int32_t state, char* data, uint32_t length, void* user)
    {
        auto* self = static_cast<Seen*>(user);
        std::lock_guard<std::mutex> lock(self->mutex);
        self->states.push_back(state);
        if (state == kClwsMessage)
            self->messages.emplace_back(data, length);
        self->changed.notify_all();
    }

    bool WaitState(int32_t state)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(10), [&] {
            for (int32_t seen : states)
                if (seen == state)
                    return true;
            return false;
        });
    }

    bool WaitMessages(size_t count)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(10), [&] { return messages.size() >= count; });
    }
};

ClwsOptions LinkOptions(const std::string& token, UTK_LOG log = nullptr)
{
    ClwsOptions options;
    options.listen = {"127.0.0.1"};
    options.token = token;
    options.ownerLog = log;
    options.sendCapacity = 2097152;
    options.receiveCapacity = 2097152;
    return options;
}

TEST(CLWSLink, AnAssignedPortIsReportedWhileTheServerRuns)
{
    CLWS server;
    EXPECT_EQ(server.ListenPort(), -1);
    server.SetOptions(LinkOptions("t"));
    ASSERT_TRUE(server.StartupService(0, nullptr, nullptr));
    const int port = server.ListenPort();
    EXPECT_GT(port, 0);
    EXPECT_TRUE(Accepts(port));
    EXPECT_EQ(server.SendCapacity(), 2097152u);
    EXPECT_EQ(server.ReceiveCapacity(), 2097152u);
    server.CleanupService();
    EXPECT_EQ(server.ListenPort(), -1);
}

TEST(CLWSLink, ClientAndServerExchangeWholeMessagesBothWays)
{
    char path[] = "/tmp/velm-clws-XXXXXX";
    ASSERT_NE(mkdtemp(path), nullptr);
    const std::string logPath = std::string(path) + "/owner.log";
    const std::u16string wide(logPath.begin(), logPath.end());
    UTK_LOG log = UTK_Log_Create(wide.c_str());

    Seen atServer, atClient;
    CLWS server, client;
    server.SetOptions(LinkOptions("secret", log));
    ASSERT_TRUE(server.StartupService(0, &Seen::Handler, &atServer));
    client.SetOptions(LinkOptions("secret", log));
    ASSERT_TRUE(client.StartupClient("127.0.0.1", server.ListenPort(), &Seen::Handler, &atClient));
    ASSERT_TRUE(atServer.WaitState(kClwsConnected));
    ASSERT_TRUE(atClient.WaitState(kClwsConnected));

    // A message larger than the buffers grows them on both ends.
    const std::string big(3u * 1024u * 1024u, 'x');
    ASSERT_TRUE(client.SendPacket("{\"id\": 2}", 0, kClwsText));
    ASSERT_TRUE(client.SendPacket(big.c_str(), static_cast<uint32_t>(big.size()), kClwsText));
    ASSERT_TRUE(atServer.WaitMessages(2));
    EXPECT_EQ(atServer.messages[0], "{\"id\": 2}");
    EXPECT_EQ(atServer.messages[1], big);
    ASSERT_TRUE(server.SendPacket("{\"id\": 1}", 0, kClwsText));
    ASSERT_TRUE(atClient.WaitMessages(1));
    EXPECT_EQ(atClient.messages[0], "{\"id\": 1}");
    EXPECT_TRUE(client.WaitSent(1000));

    // The server going away is the client's disconnection.
    server.CleanupService();
    EXPECT_TRUE(atClient.WaitState(kClwsDisconnected));
    client.CleanupService();
    UTK_Log_Delete(log);

    // The owner's log has the growth lines and no per-message line.
    std::ifstream in(logPath);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("LWS::Callback, Realloc Memory Success"), std::string::npos) << text;
    EXPECT_EQ(text.find("LWS::Callback, state:"), std::string::npos) << text;
    std::remove(logPath.c_str());
    rmdir(path);
}

TEST(CLWSLink, APeerWithoutTheTokenIsRefused)
{
    CLWS server;
    Seen atServer;
    server.SetOptions(LinkOptions("secret"));
    ASSERT_TRUE(server.StartupService(0, &Seen::Handler, &atServer));
    for (const char* token : {"", "secreT", "secret-and-more"}) {
        Seen atClient;
        CLWS client;
        client.SetOptions(LinkOptions(token));
        ASSERT_TRUE(client.StartupClient("127.0.0.1", server.ListenPort(), &Seen::Handler, &atClient));
        EXPECT_TRUE(atClient.WaitState(kClwsDisconnected)) << token;
        client.CleanupService();
    }
    // The refusals left the server free for the peer that has it.
    Seen atClient;
    CLWS client;
    client.SetOptions(LinkOptions("secret"));
    ASSERT_TRUE(client.StartupClient("127.0.0.1", server.ListenPort(), &Seen::Handler, &atClient));
    EXPECT_TRUE(atClient.WaitState(kClwsConnected));
    // The server may learn of the connection a moment after the client.
    EXPECT_TRUE(atServer.WaitState(kClwsConnected));
    std::lock_guard<std::mutex> lock(atServer.mutex);
    EXPECT_EQ(atServer.states, std::vector<int32_t>{kClwsConnected});
}

TEST(CLWSLink, AClientWithNobodyListeningIsDisconnected)
{
    Seen atClient;
    CLWS client;
    ASSERT_TRUE(client.StartupClient("127.0.0.1", FreePort(), &Seen::Handler, &atClient));
    EXPECT_TRUE(atClient.WaitState(kClwsDisconnected));
    EXPECT_FALSE(client.SendPacket("{}", 0, kClwsText));
}

}  // namespace
}  // namespace velm
