// The baseline for the command-port latency benchmark: the least a
// libwebsockets 4 server can do per message. One protocol, one service
// thread, loopback only; every complete message goes back whole, with the
// type it came in. Whatever VelmPlugin costs above this is its own.
//
// Usage: bench_echo_server PORT

#include <libwebsockets.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace {

const char *const kUsage = "usage: bench_echo_server PORT\n";
const char *const kBindAddress = "127.0.0.1";
const char *const kProtocolName = "echo";
const char *const kErrListen = "bench_echo_server: cannot listen on %s:%d\n";

volatile std::sig_atomic_t g_stopRequested = 0;

struct PendingMessage {
    std::vector<unsigned char> framed;  // LWS_PRE bytes of room, then the payload
    bool binary = false;
};

// One per connection; lws only hands out raw per-session storage, so it
// holds a pointer to this and the connection's callbacks own its lifetime.
struct EchoSession {
    std::string partial;  // fragments of the message still arriving
    bool partialIsBinary = false;
    std::deque<PendingMessage> outgoing;
};

EchoSession *&SessionSlot(void *user) { return *static_cast<EchoSession **>(user); }

void QueueCompleteMessage(lws *wsi, EchoSession &session) {
    PendingMessage message;
    message.binary = session.partialIsBinary;
    message.framed.resize(LWS_PRE + session.partial.size());
    std::memcpy(message.framed.data() + LWS_PRE, session.partial.data(), session.partial.size());
    session.partial.clear();
    session.outgoing.push_back(std::move(message));
    lws_callback_on_writable(wsi);
}

void OnReceive(lws *wsi, EchoSession &session, const void *data, size_t length) {
    if (lws_is_first_fragment(wsi)) {
        session.partial.clear();
        session.partialIsBinary = lws_frame_is_binary(wsi) != 0;
    }
    session.partial.append(static_cast<const char *>(data), length);
    // lws may split one frame across callbacks: the message is whole only on
    // the final fragment with nothing of its payload left to come.
    if (lws_is_final_fragment(wsi) && lws_remaining_packet_payload(wsi) == 0)
        QueueCompleteMessage(wsi, session);
}

// Sends one queued message per writeable callback, as lws 4 requires, and asks
// for the next callback while more are waiting.
int OnWriteable(lws *wsi, EchoSession &session) {
    if (session.outgoing.empty())
        return 0;
    PendingMessage &message = session.outgoing.front();
    const size_t payloadLength = message.framed.size() - LWS_PRE;
    const int written = lws_write(wsi, message.framed.data() + LWS_PRE, payloadLength,
                                  message.binary ? LWS_WRITE_BINARY : LWS_WRITE_TEXT);
    if (written < static_cast<int>(payloadLength))
        return -1;
    session.outgoing.pop_front();
    if (!session.outgoing.empty())
        lws_callback_on_writable(wsi);
    return 0;
}

int EchoCallback(lws *wsi, lws_callback_reasons reason, void *user, void *in, size_t len) {
    switch (reason) {
    case LWS_CALLBACK_ESTABLISHED:
        SessionSlot(user) = new EchoSession();
        return 0;
    case LWS_CALLBACK_CLOSED:
        delete SessionSlot(user);
        SessionSlot(user) = nullptr;
        return 0;
    case LWS_CALLBACK_RECEIVE:
        if (EchoSession *session = SessionSlot(user))
            OnReceive(wsi, *session, in, len);
        return 0;
    case LWS_CALLBACK_SERVER_WRITEABLE:
        if (EchoSession *session = SessionSlot(user))
            return OnWriteable(wsi, *session);
        return 0;
    default:
        return lws_callback_http_dummy(wsi, reason, user, in, len);
    }
}

void RequestStop(int) { g_stopRequested = 1; }

void InstallStopHandlers() {
    struct sigaction action {};
    action.sa_handler = RequestStop;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: the service thread's poll() must return to see the flag.
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool ParsePort(const char *text, int &port) {
    char *end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || value <= 0 || value > 65535)
        return false;
    port = static_cast<int>(value);
    return true;
}

}  // namespace

int main(int argc, char **argv) {
    int port = 0;
    if (argc != 2 || !ParsePort(argv[1], port)) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    lws_set_log_level(LLL_ERR, nullptr);
    InstallStopHandlers();

    static const lws_protocols protocols[] = {
        {kProtocolName, EchoCallback, sizeof(EchoSession *), 0, 0, nullptr, 0},
        {nullptr, nullptr, 0, 0, 0, nullptr, 0},
    };
    lws_context_creation_info info {};
    info.port = port;
    info.iface = kBindAddress;
    info.protocols = protocols;
    info.options = LWS_SERVER_OPTION_DISABLE_IPV6;
    lws_context *context = lws_create_context(&info);
    if (!context) {
        std::fprintf(stderr, kErrListen, kBindAddress, port);
        return 1;
    }
    while (!g_stopRequested && lws_service(context, 0) >= 0) {
    }
    lws_context_destroy(context);
    return 0;
}
