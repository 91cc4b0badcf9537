// The baselines for the command-port latency benchmark.
//
// Plain: the least a libwebsockets 4 server can do per message. One
// protocol, one service thread, loopback only; every complete message goes
// back whole, with the type it came in.
//
// Relay (--relay): the same echo, but every message takes the path the
// service's design prescribes and nothing more: the service thread queues it
// for a worker thread, the worker queues it back and wakes the service loop
// with lws_cancel_service, and the service thread writes it. What VelmPlugin
// costs above the relay is its own work; what the relay costs above the
// plain echo is the price of the two thread hand-overs.
//
// Usage: bench_echo_server PORT [--relay]

#include <libwebsockets.h>

#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

const char* const kUsage = "usage: bench_echo_server PORT [--relay]\n";
const char* const kBindAddress = "127.0.0.1";
const char* const kProtocolName = "echo";
const char* const kErrListen = "bench_echo_server: cannot listen on %s:%d\n";

volatile std::sig_atomic_t g_stopRequested = 0;

struct PendingMessage {
    std::vector<unsigned char> framed;  // LWS_PRE bytes of room, then the payload
    bool binary = false;
};

// Messages on their way back, written by the service thread. In relay mode
// the worker fills it, so it is shared and locked; the one connection the
// benchmark makes at a time is the one it belongs to.
struct Outgoing {
    std::mutex lock;
    std::deque<PendingMessage> messages;
    lws* connection = nullptr;  // service thread only
};

// The worker of relay mode: takes messages off its queue in order and hands
// them back to the service thread.
class Relay {
public:
    Relay(lws_context* context, Outgoing& outgoing) : context_(context), outgoing_(outgoing)
    {
        worker_ = std::thread([this] { Run(); });
    }
    ~Relay()
    {
        {
            std::lock_guard<std::mutex> guard(lock_);
            stop_ = true;
        }
        posted_.notify_one();
        worker_.join();
    }
    void Post(PendingMessage message)
    {
        {
            std::lock_guard<std::mutex> guard(lock_);
            inbound_.push_back(std::move(message));
        }
        posted_.notify_one();
    }

private:
    void Run()
    {
        for (;;) {
            PendingMessage message;
            {
                std::unique_lock<std::mutex> guard(lock_);
                posted_.wait(guard, [this] { return stop_ || !inbound_.empty(); });
                if (stop_)
                    return;
                message = std::move(inbound_.front());
                inbound_.pop_front();
            }
            {
                std::lock_guard<std::mutex> guard(outgoing_.lock);
                outgoing_.messages.push_back(std::move(message));
            }
            lws_cancel_service(context_);
        }
    }

    lws_context* context_;
    Outgoing& outgoing_;
    std::mutex lock_;
    std::condition_variable posted_;
    std::deque<PendingMessage> inbound_;
    bool stop_ = false;
    std::thread worker_;
};

struct Server {
    Outgoing outgoing;
    Relay* relay = nullptr;  // null: plain echo
    std::string partial;     // fragments of the message still arriving
    bool partialIsBinary = false;
};

Server g_server;

void QueueCompleteMessage(lws* wsi)
{
    PendingMessage message;
    message.binary = g_server.partialIsBinary;
    message.framed.resize(LWS_PRE + g_server.partial.size());
    std::memcpy(message.framed.data() + LWS_PRE, g_server.partial.data(), g_server.partial.size());
    g_server.partial.clear();
    if (g_server.relay != nullptr) {
        g_server.relay->Post(std::move(message));
        return;
    }
    {
        std::lock_guard<std::mutex> guard(g_server.outgoing.lock);
        g_server.outgoing.messages.push_back(std::move(message));
    }
    lws_callback_on_writable(wsi);
}

void OnReceive(lws* wsi, const void* data, size_t length)
{
    if (lws_is_first_fragment(wsi)) {
        g_server.partial.clear();
        g_server.partialIsBinary = lws_frame_is_binary(wsi) != 0;
    }
    g_server.partial.append(static_cast<const char*>(data), length);
    // lws may split one frame across callbacks: the message is whole only on
    // the final fragment with nothing of its payload left to come.
    if (lws_is_final_fragment(wsi) && lws_remaining_packet_payload(wsi) == 0)
        QueueCompleteMessage(wsi);
}

// Sends one queued message per writeable callback, as lws 4 requires, and asks
// for the next callback while more are waiting.
int OnWriteable(lws* wsi)
{
    PendingMessage message;
    bool more = false;
    {
        std::lock_guard<std::mutex> guard(g_server.outgoing.lock);
        if (g_server.outgoing.messages.empty())
            return 0;
        message = std::move(g_server.outgoing.messages.front());
        g_server.outgoing.messages.pop_front();
        more = !g_server.outgoing.messages.empty();
    }
    const size_t payloadLength = message.framed.size() - LWS_PRE;
    const int written = lws_write(wsi, message.framed.data() + LWS_PRE, payloadLength,
                                  message.binary ? LWS_WRITE_BINARY : LWS_WRITE_TEXT);
    if (written < static_cast<int>(payloadLength))
        return -1;
    if (more)
        lws_callback_on_writable(wsi);
    return 0;
}

// Relay mode: the worker queued something and woke the loop.
void OnCancelled()
{
    bool pending = false;
    {
        std::lock_guard<std::mutex> guard(g_server.outgoing.lock);
        pending = !g_server.outgoing.messages.empty();
    }
    if (pending && g_server.outgoing.connection != nullptr)
        lws_callback_on_writable(g_server.outgoing.connection);
}

int EchoCallback(lws* wsi, lws_callback_reasons reason, void* user, void* in, size_t len)
{
    switch (reason) {
    case LWS_CALLBACK_ESTABLISHED:
        g_server.outgoing.connection = wsi;
        g_server.partial.clear();
        return 0;
    case LWS_CALLBACK_CLOSED:
        if (g_server.outgoing.connection == wsi) {
            g_server.outgoing.connection = nullptr;
            std::lock_guard<std::mutex> guard(g_server.outgoing.lock);
            g_server.outgoing.messages.clear();
        }
        return 0;
    case LWS_CALLBACK_RECEIVE:
        if (wsi == g_server.outgoing.connection)
            OnReceive(wsi, in, len);
        return 0;
    case LWS_CALLBACK_SERVER_WRITEABLE:
        if (wsi == g_server.outgoing.connection)
            return OnWriteable(wsi);
        return 0;
    case LWS_CALLBACK_EVENT_WAIT_CANCELLED:
        OnCancelled();
        return 0;
    default:
        return lws_callback_http_dummy(wsi, reason, user, in, len);
    }
}

void RequestStop(int)
{
    g_stopRequested = 1;
}

void InstallStopHandlers()
{
    struct sigaction action {};
    action.sa_handler = RequestStop;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: the service thread's poll() must return to see the flag.
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool ParsePort(const char* text, int& port)
{
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || value <= 0 || value > 65535)
        return false;
    port = static_cast<int>(value);
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    int port = 0;
    const bool relay = argc == 3 && std::strcmp(argv[2], "--relay") == 0;
    if ((argc != 2 && !relay) || !ParsePort(argv[1], port)) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    lws_set_log_level(LLL_ERR, nullptr);
    InstallStopHandlers();

    static const lws_protocols protocols[] = {
        {kProtocolName, EchoCallback, 0, 0, 0, nullptr, 0},
        {nullptr, nullptr, 0, 0, 0, nullptr, 0},
    };
    lws_context_creation_info info{};
    info.port = port;
    info.iface = kBindAddress;
    info.protocols = protocols;
    info.options = LWS_SERVER_OPTION_DISABLE_IPV6;
    lws_context* context = lws_create_context(&info);
    if (!context) {
        std::fprintf(stderr, kErrListen, kBindAddress, port);
        return 1;
    }
    {
        std::unique_ptr<Relay> worker(relay ? new Relay(context, g_server.outgoing) : nullptr);
        g_server.relay = worker.get();
        while (!g_stopRequested && lws_service(context, 0) >= 0) {
        }
        g_server.relay = nullptr;
    }
    lws_context_destroy(context);
    return 0;
}
