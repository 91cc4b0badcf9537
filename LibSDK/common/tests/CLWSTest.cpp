#include "common/CLWS.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "platform/tests/TempFolder.h"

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

    // Waits until the state has been reported that many times.
    bool WaitState(int32_t state, size_t times = 1)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(10), [&] {
            size_t count = 0;
            for (int32_t seen : states)
                if (seen == state)
                    ++count;
            return count >= times;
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
    const platform::test::TempFolder folder;
    const std::string logPath = folder / "owner.log";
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
    const std::string text = platform::test::ReadWholeFile(logPath);
    EXPECT_NE(text.find("LWS::Callback, Realloc Memory Success"), std::string::npos) << text;
    EXPECT_EQ(text.find("LWS::Callback, state:"), std::string::npos) << text;
}

// Sent messages leave their places and their texts' room to the next ones:
// messages longer and shorter than the one before, one at a time and in a
// burst, arrive whole and in order.
TEST(CLWSLink, MessagesAfterLongerAndShorterOnesArriveWhole)
{
    Seen atServer, atClient;
    CLWS server, client;
    server.SetOptions(LinkOptions("k"));
    ASSERT_TRUE(server.StartupService(0, &Seen::Handler, &atServer));
    client.SetOptions(LinkOptions("k"));
    ASSERT_TRUE(client.StartupClient("127.0.0.1", server.ListenPort(), &Seen::Handler, &atClient));
    ASSERT_TRUE(atServer.WaitState(kClwsConnected));
    ASSERT_TRUE(atClient.WaitState(kClwsConnected));

    const size_t lengths[] = {300, 5, 70000, 12, 1, 4096, 3, 100000, 7, 64, 2};
    std::vector<std::string> sent;
    for (size_t i = 0; i < std::size(lengths); ++i) {
        sent.emplace_back(lengths[i], static_cast<char>('a' + i));
        ASSERT_TRUE(server.SendPacket(sent.back().c_str(), static_cast<uint32_t>(sent.back().size()), kClwsText));
        ASSERT_TRUE(atClient.WaitMessages(sent.size()));
    }
    for (size_t i = 0; i < std::size(lengths); ++i) {
        sent.emplace_back(lengths[std::size(lengths) - 1 - i], static_cast<char>('A' + i));
        ASSERT_TRUE(server.SendPacket(sent.back().c_str(), static_cast<uint32_t>(sent.back().size()), kClwsText));
    }
    ASSERT_TRUE(atClient.WaitMessages(sent.size()));
    {
        std::lock_guard<std::mutex> lock(atClient.mutex);
        ASSERT_EQ(atClient.messages.size(), sent.size());
        for (size_t i = 0; i < sent.size(); ++i)
            EXPECT_EQ(atClient.messages[i], sent[i]) << "message " << i;
    }
    client.CleanupService();
    server.CleanupService();
}

// The line of every message the WebSocket log has is put together without a
// format: it must be what u"LWS::Callback, state: %d, size: %d, buffer: 0x%p"
// prints for the state, size and buffer the handler was given.
TEST(CLWSLink, EveryMessagesLineIsTheFormatsLine)
{
    struct Reported {
        std::mutex mutex;
        std::condition_variable changed;
        std::vector<std::tuple<int32_t, uint32_t, const void*>> calls;
        static void Handler(int32_t state, char* data, uint32_t length, void* user)
        {
            auto* self = static_cast<Reported*>(user);
            std::lock_guard<std::mutex> lock(self->mutex);
            self->calls.emplace_back(state, length, data);
            self->changed.notify_all();
        }
    };
    const platform::test::TempFolder folder;
    const std::string sharedPath = folder / "shared.log";
    const std::string referencePath = folder / "reference.log";
    UTK_LOG shared = UTK_Log_Create(std::u16string(sharedPath.begin(), sharedPath.end()).c_str());
    UTK_LOG reference = UTK_Log_Create(std::u16string(referencePath.begin(), referencePath.end()).c_str());
    CLWS::SetLog(shared);

    Reported atServer;
    Seen atClient;
    CLWS server, client;
    server.SetOptions(LinkOptions("secret"));  // no owner's log: the shared one, with the lines
    ASSERT_TRUE(server.StartupService(0, &Reported::Handler, &atServer));
    client.SetOptions(LinkOptions("secret", reference));
    ASSERT_TRUE(client.StartupClient("127.0.0.1", server.ListenPort(), &Seen::Handler, &atClient));
    ASSERT_TRUE(atClient.WaitState(kClwsConnected));
    const std::string messages[] = {"{\"id\": 129}", "x", std::string(70000, 'y')};
    for (const std::string& message : messages)
        ASSERT_TRUE(client.SendPacket(message.c_str(), static_cast<uint32_t>(message.size()), kClwsText));
    {
        std::unique_lock<std::mutex> lock(atServer.mutex);
        ASSERT_TRUE(atServer.changed.wait_for(lock, std::chrono::seconds(10), [&] {
            size_t seen = 0;
            for (const auto& call : atServer.calls)
                seen += std::get<0>(call) == kClwsMessage;
            return seen == std::size(messages);
        }));
    }
    client.CleanupService();
    server.CleanupService();
    CLWS::SetLog(nullptr);
    for (const auto& [state, length, data] : atServer.calls)
        UTK_Log_Print(reference, u"LWS::Callback, state: %d, size: %d, buffer: 0x%p", state, length, data);
    UTK_Log_Delete(shared);
    UTK_Log_Delete(reference);

    const auto lines = [](const std::string& file) {
        std::ifstream in(file);
        std::vector<std::string> found;
        for (std::string line; std::getline(in, line);)
            if (const size_t at = line.find("LWS::Callback, state: "); at != std::string::npos)
                found.push_back(line.substr(at));
        return found;
    };
    const std::vector<std::string> expected = lines(referencePath);
    EXPECT_GE(expected.size(), std::size(messages));
    EXPECT_EQ(lines(sharedPath), expected);
}

TEST(CLWSLink, APeerWithoutTheTokenIsRefused)
{
    Seen atServer;  // outlives the server, whose thread reports into it
    CLWS server;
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

// A WebSocket client written by hand that completes its handshake and then
// reads only when told to: the page whose tab froze, or a program that
// connected and stopped reading.
class StalledClient {
public:
    explicit StalledClient(int port)
    {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        // A small window, so that little hides in the sockets.
        const int small = 4096;
        setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        const timeval limit{20, 0};  // a read that never ends fails the test instead
        setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(static_cast<uint16_t>(port));
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0)
            return;
        const std::string request = "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                                    "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                                    "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
        if (send(fd_, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size()))
            return;
        // Byte by byte, so that no frame is read with the answer's headers.
        std::string answer;
        char c = 0;
        while (answer.find("\r\n\r\n") == std::string::npos && recv(fd_, &c, 1, 0) == 1)
            answer += c;
        upgraded_ = answer.rfind("HTTP/1.1 101", 0) == 0;
    }
    ~StalledClient() { close(fd_); }

    bool Upgraded() const { return upgraded_; }

    // The next whole text message; false at the end of the connection.
    bool Read(std::string* message)
    {
        message->clear();
        for (;;) {
            unsigned char head[2];
            if (!ReadExactly(head, 2))
                return false;
            uint64_t length = head[1] & 0x7f;
            if (length >= 126) {
                unsigned char extended[8];
                const size_t bytes = length == 126 ? 2 : 8;
                if (!ReadExactly(extended, bytes))
                    return false;
                length = 0;
                for (size_t i = 0; i < bytes; ++i)
                    length = length << 8 | extended[i];
            }
            std::string payload(length, '\0');
            if (!ReadExactly(payload.data(), length))
                return false;
            const int opcode = head[0] & 0x0f;
            if (opcode == 8)
                return false;  // a close frame
            if (opcode == 1 || opcode == 0)
                *message += payload;
            if ((head[0] & 0x80) != 0 && (opcode == 1 || opcode == 0))
                return true;
        }
    }

private:
    bool ReadExactly(void* buffer, size_t length)
    {
        auto* at = static_cast<char*>(buffer);
        while (length > 0) {
            const ssize_t got = recv(fd_, at, length, 0);
            if (got <= 0)
                return false;
            at += got;
            length -= static_cast<size_t>(got);
        }
        return true;
    }

    int fd_ = -1;
    bool upgraded_ = false;
};

// An endpoint with its own log in a folder of its own, and its handler's record.
class BacklogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string logPath = folder_ / "VELMLWS.log";
        const std::u16string wide(logPath.begin(), logPath.end());
        log_ = UTK_Log_Create(wide.c_str());
    }
    void TearDown() override
    {
        endpoint_.CleanupService();
        UTK_Log_Delete(log_);
    }

    void Start(ClwsOptions options)
    {
        options.listen = {"127.0.0.1"};
        options.ownerLog = log_;
        endpoint_.SetOptions(options);
        ASSERT_TRUE(endpoint_.StartupService(0, &Seen::Handler, &seen_));
    }
    std::string Log() const { return platform::test::ReadWholeFile(folder_ / "VELMLWS.log"); }

    // A message that tells its number, padded to size bytes.
    static std::string Numbered(int number, size_t size)
    {
        std::string text = std::to_string(number) + " ";
        text.resize(size, '.');
        return text;
    }

    platform::test::TempFolder folder_;
    UTK_LOG log_ = nullptr;
    Seen seen_;
    CLWS endpoint_;
};

TEST_F(BacklogTest, AStreamKeepsOnlyTheNewestMessageForAClientThatDoesNotRead)
{
    ClwsOptions options;
    options.newestOnly = true;
    Start(options);
    StalledClient client(endpoint_.ListenPort());
    ASSERT_TRUE(client.Upgraded());
    ASSERT_TRUE(seen_.WaitState(kClwsConnected));

    // 50 MiB of frames, far more than sockets hold.
    constexpr int kFrames = 200;
    constexpr size_t kFrameSize = 256 * 1024;
    for (int i = 0; i < kFrames; ++i) {
        const std::string frame = Numbered(i, kFrameSize);
        ASSERT_TRUE(endpoint_.SendPacket(frame.data(), static_cast<uint32_t>(frame.size()), kClwsText));
        ASSERT_LE(endpoint_.WaitingBytes(), kFrameSize + CLWS::kMessageOverhead) << "after frame " << i;
    }

    // What the client gets when it reads again: what the sockets held, then
    // the newest frame, whole and in order.
    std::string message;
    int last = -1;
    int received = 0;
    while (last != kFrames - 1 && client.Read(&message)) {
        ASSERT_EQ(message.size(), kFrameSize);
        const int number = std::stoi(message);
        EXPECT_GT(number, last);
        last = number;
        ++received;
    }
    EXPECT_EQ(last, kFrames - 1);
    EXPECT_LT(received, kFrames);
    const std::string log = Log();
    const std::string line = "LWS::SendPacket, client does not read, only the newest message waits, port: ";
    EXPECT_NE(log.find(line), std::string::npos) << log;
    EXPECT_EQ(log.find(line), log.rfind(line)) << "one line per client";
}

TEST_F(BacklogTest, AClientTooFarBehindIsDisconnectedWithALogLine)
{
    ClwsOptions options;
    options.maxWaiting = 8u * 1024u * 1024u;
    Start(options);
    {
        StalledClient client(endpoint_.ListenPort());
        ASSERT_TRUE(client.Upgraded());
        ASSERT_TRUE(seen_.WaitState(kClwsConnected));

        // Sends until the endpoint gives up on the client; what the sockets
        // hold is bounded, so that comes well before 100 MiB.
        constexpr int kMost = 100;
        constexpr size_t kSize = 1024 * 1024;
        int sent = 0;
        while (sent < kMost) {
            const std::string message = Numbered(sent, kSize);
            if (!endpoint_.SendPacket(message.data(), static_cast<uint32_t>(message.size()), kClwsText))
                break;
            ++sent;
            ASSERT_LE(endpoint_.WaitingBytes(), options.maxWaiting);
        }
        EXPECT_LT(sent, kMost);
        ASSERT_TRUE(seen_.WaitState(kClwsDisconnected));
        EXPECT_EQ(endpoint_.WaitingBytes(), 0u);
        EXPECT_FALSE(endpoint_.SendPacket("{}", 0, kClwsText));

        // Whatever reached the client before the cut is whole and in order.
        std::string message;
        for (int expected = 0; client.Read(&message); ++expected) {
            ASSERT_EQ(message.size(), kSize);
            EXPECT_EQ(std::stoi(message), expected);
        }
    }
    EXPECT_NE(Log().find("LWS::SendPacket, client does not read, "), std::string::npos) << Log();
    EXPECT_NE(Log().find(" bytes waiting, Close Connection, port: "), std::string::npos) << Log();

    // The port is free again for the next client, which is served.
    StalledClient next(endpoint_.ListenPort());
    ASSERT_TRUE(next.Upgraded());
    ASSERT_TRUE(seen_.WaitState(kClwsConnected, 2));
    std::lock_guard<std::mutex> lock(seen_.mutex);
    EXPECT_EQ(seen_.states, (std::vector<int32_t>{kClwsConnected, kClwsDisconnected, kClwsConnected}));
}

TEST_F(BacklogTest, ALoneMessageLargerThanTheBoundStillGoes)
{
    ClwsOptions options;
    options.maxWaiting = 1024 * 1024;
    Start(options);
    StalledClient client(endpoint_.ListenPort());
    ASSERT_TRUE(client.Upgraded());
    ASSERT_TRUE(seen_.WaitState(kClwsConnected));
    const std::string big = Numbered(7, 3 * 1024 * 1024);
    ASSERT_TRUE(endpoint_.SendPacket(big.data(), static_cast<uint32_t>(big.size()), kClwsText));
    std::string message;
    ASSERT_TRUE(client.Read(&message));
    EXPECT_EQ(message, big);
}

// A sender in a tight loop while the endpoint stops: every send either
// queues on the running endpoint or is refused, and none touches what the
// stop has freed (the race detector build checks the "never").
TEST(CLWS, StoppingWhileAnotherThreadSendsIsSafe)
{
    constexpr int kRounds = 20;
    for (int round = 0; round < kRounds; ++round) {
        CLWS endpoint;
        Seen seen;
        ClwsOptions options;
        options.listen = {"127.0.0.1"};
        endpoint.SetOptions(options);
        ASSERT_TRUE(endpoint.StartupService(0, &Seen::Handler, &seen));
        StalledClient client(endpoint.ListenPort());
        ASSERT_TRUE(client.Upgraded());
        ASSERT_TRUE(seen.WaitState(kClwsConnected));

        std::atomic<int> sent{0};
        std::thread sender([&] {
            while (sent.load() < 1000000 && endpoint.SendPacket("{\"id\": 130}", 0, kClwsText))
                sent.fetch_add(1);
        });
        while (sent.load() < 100)
            std::this_thread::yield();
        endpoint.CleanupService();
        sender.join();
        EXPECT_FALSE(endpoint.SendPacket("{}", 0, kClwsText));
        EXPECT_FALSE(endpoint.IsRunning());
    }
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
