#include "common/CLWS.h"

#include <libwebsockets.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <unistd.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "common/LogSafe.h"

namespace velm {
namespace {

// Service loop period: CleanupService is noticed within it.
constexpr int kServiceTimeoutMs = 50;

void LibraryEmitter(int level, const char* line)
{
    if (EndpointLog::Shared() == nullptr || line == nullptr)
        return;
    // The library's lines may quote what a peer sent; each ends with its own line end.
    std::string_view shown(line);
    while (!shown.empty() && (shown.back() == '\n' || shown.back() == '\r'))
        shown.remove_suffix(1);
    EndpointLog().Print(u"%hs", LogSafe(shown).c_str());
}

// "LWS::Callback, state: %d, size: %d, buffer: 0x%p" as the log prints it
// (the size as a signed int, the pointer as every hex digit, upper case),
// put together directly: the line comes with every message.
class MessageLine {
public:
    MessageLine(int32_t state, uint32_t length, const void* buffer)
    {
        Put("LWS::Callback, state: ");
        end_ = std::to_chars(end_, text_ + sizeof text_, state).ptr;
        Put(", size: ");
        end_ = std::to_chars(end_, text_ + sizeof text_, static_cast<int>(length)).ptr;
        Put(", buffer: 0x");
        uintptr_t value = reinterpret_cast<uintptr_t>(buffer);
        constexpr size_t kDigits = 2 * sizeof(void*);
        for (size_t i = kDigits; i-- > 0; value >>= 4)
            end_[i] = "0123456789ABCDEF"[value & 0xF];
        end_ += kDigits;
    }
    operator std::string_view() const { return std::string_view(text_, static_cast<size_t>(end_ - text_)); }

private:
    void Put(std::string_view piece)
    {
        std::memcpy(end_, piece.data(), piece.size());
        end_ += piece.size();
    }

    char text_[96];
    char* end_ = text_;
};

// Whether this machine has the address at all (a free port to bind on it).
bool AddressUsable(const std::string& address, bool v6)
{
    const int fd = socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    bool usable = false;
    if (v6) {
        sockaddr_in6 sa{};
        sa.sin6_family = AF_INET6;
        usable = inet_pton(AF_INET6, address.c_str(), &sa.sin6_addr) == 1 &&
                 bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
    } else {
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        usable = inet_pton(AF_INET, address.c_str(), &sa.sin_addr) == 1 &&
                 bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
    }
    close(fd);
    return usable;
}

void SetNoDelay(int fd)
{
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

int EndpointCallback(struct lws* wsi, enum lws_callback_reasons reason, void* user, void* in, size_t len)
{
    auto* self = static_cast<CLWS*>(lws_context_user(lws_get_context(wsi)));
    if (self == nullptr)
        return 0;
    return self->OnEvent(wsi, reason, in, len);
}

}  // namespace

CLWS::CLWS() = default;

void CLWS::SetOptions(const ClwsOptions& options)
{
    options_ = options;
    log_ = EndpointLog(options.ownerLog);
    admission_ = ConnectionAdmission(options.access, options.token);
}

int CLWS::ListenPort() const
{
    if (!running_ || clientRole_ || vhost_ == nullptr)
        return -1;
    return lws_get_vhost_listen_port(vhost_);
}

bool CLWS::AllocateBuffers()
{
    const uint32_t receive = options_.receiveCapacity != 0 ? options_.receiveCapacity : kReceiveCapacity;
    const uint32_t send = options_.sendCapacity != 0 ? options_.sendCapacity : kSendCapacity;
    receiveBuffer_ = static_cast<char*>(UTK_Alloc(receive));
    sendBuffer_ = static_cast<unsigned char*>(UTK_Alloc(static_cast<size_t>(send) + LWS_PRE));
    if (receiveBuffer_ == nullptr || sendBuffer_ == nullptr) {
        FreeBuffers();
        log_.Print(u"%s, UTK_Alloc() error: out of memory", log_.StartTag());
        return false;
    }
    receiveCapacity_ = receive;
    sendCapacity_ = send;
    return true;
}

CLWS::~CLWS()
{
    CleanupService();
}

void CLWS::SetLog(UTK_LOG log)
{
    EndpointLog::SetShared(log);
}

void CLWS::SetLibraryLogLevel(int mask)
{
    lws_set_log_level(mask, LibraryEmitter);
}

void CLWS::ResetForStart(ClwsHandler handler, void* user, int port, bool clientRole)
{
    stop_ = 0;
    connected_ = 0;
    writing_ = 0;
    client_ = nullptr;
    connection_ = nullptr;
    vhost_ = nullptr;
    received_ = 0;
    sendUsed_ = 0;
    handler_ = handler;
    handlerUser_ = user;
    port_ = port;
    clientRole_ = clientRole;
    std::lock_guard<std::mutex> lock(queueMutex_);
    queue_.clear();
    waitingBytes_ = 0;
    cutOffPending_ = false;
}

bool CLWS::StartupService(int port, ClwsHandler handler, void* user)
{
    if (running_)
        return true;
    ResetForStart(handler, user, port, false);

    if (!AllocateBuffers())
        return false;
    if (!CreateContext(port)) {
        FreeBuffers();
        log_.Print(u"%s, libwebsocket_create_context() error", log_.StartTag());
        return false;
    }
    return StartServiceThread();
}

bool CLWS::StartupClient(const std::string& host, int port, ClwsHandler handler, void* user)
{
    if (running_)
        return true;
    ResetForStart(handler, user, port, true);

    if (!AllocateBuffers())
        return false;
    if (!CreateClientContext()) {
        FreeBuffers();
        log_.Print(u"%s, libwebsocket_create_context() error", log_.StartTag());
        return false;
    }
    // The library keeps the low 16 bits of the port, as the server does.
    const int wirePort = port & 0xFFFF;
    char hostHeader[128];
    std::snprintf(hostHeader, sizeof hostHeader, "%s:%d", host.c_str(), wirePort);
    struct lws_client_connect_info info;
    std::memset(&info, 0, sizeof info);
    info.context = context_;
    info.address = host.c_str();
    info.port = wirePort;
    info.path = "/";
    info.host = hostHeader;
    info.origin = nullptr;
    info.protocol = "http-only";
    info.ietf_version_or_minus_one = -1;
    info.pwsi = &client_;
    if (lws_client_connect_via_info(&info) == nullptr) {
        log_.Print(u"%s, libwebsocket_client_connect() error", log_.StartTag());
        FreeBuffers();
        lws_context_destroy(context_);
        context_ = nullptr;
        client_ = nullptr;
        return false;
    }
    return StartServiceThread();
}

bool CLWS::StartServiceThread()
{
    const int error = serviceThread_.Start([this] { ServiceLoop(); });
    if (error != 0) {
        FreeBuffers();
        lws_context_destroy(context_);
        context_ = nullptr;
        log_.Print(u"%s, CreateThread() error: %d", log_.StartTag(), error);
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(queueMutex_);
        accepting_ = true;
    }
    running_ = true;
    return true;
}

void CLWS::FillProtocols()
{
    if (!protocols_)
        protocols_.reset(new lws_protocols[2]);
    std::memset(protocols_.get(), 0, sizeof(lws_protocols) * 2);
    protocols_[0].name = "http-only";
    protocols_[0].callback = EndpointCallback;
}

bool CLWS::CreateClientContext()
{
    FillProtocols();
    struct lws_context_creation_info info;
    std::memset(&info, 0, sizeof info);
    info.port = CONTEXT_PORT_NO_LISTEN;
    info.protocols = protocols_.get();
    info.gid = -1;
    info.uid = -1;
    info.user = this;
    context_ = lws_create_context(&info);
    return context_ != nullptr;
}

bool CLWS::CreateContext(int port)
{
    FillProtocols();
    struct lws_context_creation_info info;
    std::memset(&info, 0, sizeof info);
    info.port = CONTEXT_PORT_NO_LISTEN;
    info.gid = -1;
    info.uid = -1;
    info.user = this;
    info.options = LWS_SERVER_OPTION_EXPLICIT_VHOSTS;
    context_ = lws_create_context(&info);
    if (context_ == nullptr)
        return false;

    OpenWebFolder(port);
    if (CreateVhosts(port) == 0) {
        lws_context_destroy(context_);
        context_ = nullptr;
        vhost_ = nullptr;
        return false;
    }
    return true;
}

// The static files, on this port's vhosts only: the page a browser opens
// comes from the same loopback origin as the commands it sends.
void CLWS::OpenWebFolder(int port)
{
    web_.reset(new WebFolder(options_.webRoot));
    if (!web_->Usable() && !options_.webRoot.empty()) {
        log_.Print(u"LWS::StartupService, web folder not found: %hs, port: %d", options_.webRoot.c_str(), port);
    }
}

// One listening vhost per address, all on the same port and protocol. A port
// taken on any of them counts as taken (0 listening); an address family the
// machine lacks (IPv6 switched off) is left out.
int CLWS::CreateVhosts(int port)
{
    int listening = 0;
    vhostNames_.clear();  // the last context, which used them, is gone
    for (size_t i = 0; i < options_.listen.size(); ++i) {
        const std::string& address = options_.listen[i];
        const bool v6 = address.find(':') != std::string::npos;
        if (!AddressUsable(address, v6)) {
            log_.Print(u"%s, address not available: %hs", log_.StartTag(), address.c_str());
            continue;
        }
        // libwebsockets keeps the name's address, not a copy.
        vhostNames_.push_back("velm-" + std::to_string(port) + "-" + std::to_string(i));
        struct lws_context_creation_info vhost;
        std::memset(&vhost, 0, sizeof vhost);
        vhost.port = port;
        vhost.iface = address.c_str();
        vhost.protocols = protocols_.get();
        vhost.vhost_name = vhostNames_.back().c_str();
        vhost.user = this;
        vhost.mounts = web_->Mount();
        // libwebsockets binds an IPv4 address only on an IPv4 socket.
        vhost.options = v6 ? LWS_SERVER_OPTION_IPV6_V6ONLY_MODIFY | LWS_SERVER_OPTION_IPV6_V6ONLY_VALUE
                           : LWS_SERVER_OPTION_DISABLE_IPV6;
        struct lws_vhost* created = lws_create_vhost(context_, &vhost);
        if (created == nullptr) {
            log_.Print(u"%s, lws_create_vhost() error, address: %hs, port: %d", log_.StartTag(), address.c_str(), port);
            return 0;
        }
        if (vhost_ == nullptr)
            vhost_ = created;
        ++listening;
    }
    return listening;
}

void CLWS::ServiceLoop()
{
    while (stop_.load() == 0) {
        lws_service(context_, kServiceTimeoutMs);
    }
}

void CLWS::CleanupService()
{
    if (!running_)
        return;
    running_ = false;
    {
        // From here on no send touches the context, which is about to go.
        std::lock_guard<std::mutex> lock(queueMutex_);
        accepting_ = false;
        connected_ = 0;
        stop_ = 1;
        lws_cancel_service(context_);
    }
    serviceThread_.Join();
    lws_context_destroy(context_);
    context_ = nullptr;
    vhost_ = nullptr;
    client_ = nullptr;
    connection_ = nullptr;
    {
        std::lock_guard<std::mutex> lock(queueMutex_);
        queue_.clear();
        waitingBytes_ = 0;
    }
    FreeBuffers();
}

void CLWS::FreeBuffers()
{
    UTK_Free(receiveBuffer_);
    UTK_Free(sendBuffer_);
    receiveBuffer_ = nullptr;
    sendBuffer_ = nullptr;
    receiveCapacity_ = 0;
    sendCapacity_ = 0;
}

bool CLWS::WaitSent(uint32_t timeoutMs)
{
    // The service thread is the one that writes: it must not wait for itself.
    if (serviceThread_.IsCurrent())
        return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        bool empty = false;
        {
            std::lock_guard<std::mutex> lock(queueMutex_);
            empty = queue_.empty();
        }
        if ((empty && writing_.load() == 0) || connected_.load() == 0)
            return empty && writing_.load() == 0;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

bool CLWS::SendPacket(const char* text, uint32_t length, int32_t mode)
{
    return SendPacket(text, length, mode, generation_.load());
}

uint64_t CLWS::WaitingBytes()
{
    std::lock_guard<std::mutex> lock(queueMutex_);
    return waitingBytes_;
}

bool CLWS::SendPacket(const char* text, uint32_t length, int32_t mode, uint64_t client)
{
    if (text == nullptr)
        return false;
    if (length == 0)
        length = static_cast<uint32_t>(std::strlen(text));
    const uint64_t cost = static_cast<uint64_t>(length) + kMessageOverhead;
    Room room = Room::kFits;
    uint64_t waiting = 0;
    {
        std::lock_guard<std::mutex> lock(queueMutex_);
        if (!accepting_ || connected_.load() == 0 || client != generation_.load() || client == cutOff_)
            return false;
        waiting = waitingBytes_;
        room = MakeRoom(cost, client);
        if (room != Room::kCutOff) {
            try {
                Enqueue(client, mode, text, length);
                waitingBytes_ += cost;
            } catch (const std::bad_alloc&) {
                room = Room::kNoMemory;
            }
        }
        // The context lives as long as the endpoint accepts messages.
        lws_cancel_service(context_);
    }
    switch (room) {
    case Room::kFits:
        return true;
    case Room::kThinned:
        log_.Print(u"LWS::SendPacket, client does not read, only the newest message waits, port: %d", port_);
        return true;
    case Room::kCutOff:
        log_.Print(u"LWS::SendPacket, client does not read, %llu > %llu bytes waiting, Close Connection, port: %d",
                   static_cast<unsigned long long>(waiting + cost),
                   static_cast<unsigned long long>(options_.maxWaiting), port_);
        return false;
    case Room::kNoMemory:
    default:
        log_.Print(u"LWS::SendPacket, %d > %d, Realloc Memory Error", length, 0);
        return false;
    }
}

void CLWS::Enqueue(uint64_t client, int32_t mode, const char* text, uint32_t length)
{
    if (spare_.empty()) {
        queue_.push_back(Outgoing{client, mode, std::string(text, length)});
        return;
    }
    Outgoing& message = spare_.front();
    message.text.assign(text, length);  // the spare stays a spare if this throws
    message.generation = client;
    message.mode = mode;
    queue_.splice(queue_.end(), spare_, spare_.begin());
}

void CLWS::KeepSpare()
{
    if (sent_.empty())
        return;
    if (spare_.size() < kSpareMessages && sent_.front().text.capacity() <= kSpareTextBytes)
        spare_.splice(spare_.end(), sent_);
    else
        sent_.clear();
}

// queueMutex_ held. A stream drops what still waits for the newest message;
// elsewhere a client whose backlog would pass the bound is cut off.
CLWS::Room CLWS::MakeRoom(uint64_t cost, uint64_t client)
{
    if (options_.newestOnly) {
        if (queue_.empty())
            return Room::kFits;
        queue_.clear();
        waitingBytes_ = 0;
        // One line per client, not one per frame.
        const bool first = thinned_ != client;
        thinned_ = client;
        return first ? Room::kThinned : Room::kFits;
    }
    if (waitingBytes_ == 0 || waitingBytes_ + cost <= options_.maxWaiting)
        return Room::kFits;
    queue_.clear();
    waitingBytes_ = 0;
    cutOff_ = client;
    cutOffPending_ = true;  // the service thread closes the connection
    return Room::kCutOff;
}

// Service thread. The client reads nothing, so neither the waiting data nor
// a close frame would ever get through: the socket is shut, which ends the
// connection at the loop's next turn.
void CLWS::CloseLaggingClient()
{
    shutdown(lws_get_socket_fd(connection_), SHUT_RDWR);
    lws_set_timeout(connection_, PENDING_TIMEOUT_CLOSE_SEND, LWS_TO_KILL_ASYNC);
}

int CLWS::OnEvent(struct lws* wsi, int reason, void* in, size_t len)
{
    switch (reason) {
    case LWS_CALLBACK_FILTER_NETWORK_CONNECTION:
        // Small request-reply messages must not wait for Nagle.
        SetNoDelay(static_cast<int>(reinterpret_cast<lws_intptr_t>(in)));
        return 0;
    case LWS_CALLBACK_FILTER_PROTOCOL_CONNECTION:
        if (Admit(wsi))
            return 0;
        lws_return_http_status(wsi, HTTP_STATUS_FORBIDDEN, nullptr);
        return 1;
    case LWS_CALLBACK_FILTER_HTTP_CONNECTION:
        return FilterHttp(wsi, static_cast<const char*>(in));
    case LWS_CALLBACK_HTTP:
        // Reached only for paths no mount serves (every path, without a web folder).
        if (lws_return_http_status(wsi, HTTP_STATUS_NOT_FOUND, nullptr) != 0)
            return -1;
        return lws_http_transaction_completed(wsi) ? -1 : 0;
    case LWS_CALLBACK_HTTP_FILE_COMPLETION:
        // The connection is ready for the browser's next request (keep-alive).
        return lws_http_transaction_completed(wsi) ? -1 : 0;
    case LWS_CALLBACK_ESTABLISHED:
    case LWS_CALLBACK_CLIENT_ESTABLISHED:
        OnEstablished(wsi);
        return 0;
    case LWS_CALLBACK_CLOSED:
    case LWS_CALLBACK_CLIENT_CLOSED:
        OnClosed(wsi);
        return 0;
    case LWS_CALLBACK_CLIENT_CONNECTION_ERROR:
        // The connection never came up: for the owner, the link is gone.
        if (wsi == client_) {
            log_.Print(u"LWS::Callback, connection error: %hs",
                       in != nullptr ? LogSafe(static_cast<const char*>(in)).c_str() : "(none)");
            client_ = nullptr;
            Report(kClwsDisconnected, nullptr, 0);
        }
        return 0;
    case LWS_CALLBACK_CLIENT_APPEND_HANDSHAKE_HEADER:
        return admission_.AppendToken(wsi, static_cast<unsigned char**>(in), len);
    case LWS_CALLBACK_WSI_DESTROY:
        // A client admitted at the handshake that never got established.
        if (wsi == client_)
            OnClosed(wsi);
        return 0;
    case LWS_CALLBACK_RECEIVE:
    case LWS_CALLBACK_CLIENT_RECEIVE:
        if (wsi == connection_)
            OnReceive(wsi, in, len);
        return 0;
    case LWS_CALLBACK_EVENT_WAIT_CANCELLED:
        OnCancelled();
        return 0;
    case LWS_CALLBACK_SERVER_WRITEABLE:
    case LWS_CALLBACK_CLIENT_WRITEABLE:
        if (wsi != connection_)
            return 0;
        return OnWriteable(wsi);
    default:
        return 0;
    }
}

// A sender queued something and woke the loop.
void CLWS::OnCancelled()
{
    bool pending = false;
    bool cutOff = false;
    {
        std::lock_guard<std::mutex> lock(queueMutex_);
        pending = !queue_.empty();
        cutOff = cutOffPending_ && cutOff_ == generation_.load();
        cutOffPending_ = false;
    }
    if (connection_ == nullptr)
        return;
    if (cutOff)
        CloseLaggingClient();
    else if (pending)
        lws_callback_on_writable(connection_);
}

bool CLWS::Admit(struct lws* wsi)
{
    if (client_ != nullptr || connected_.load() != 0)
        return false;  // one client per port
    if (!admission_.AdmitHandshake(wsi, port_, log_))
        return false;
    client_ = wsi;
    return true;
}

int CLWS::FilterHttp(struct lws* wsi, const char* path)
{
    if (!admission_.AdmitHttp(wsi, port_, log_)) {
        lws_return_http_status(wsi, HTTP_STATUS_FORBIDDEN, nullptr);
        return 1;
    }
    if (!web_) {
        lws_return_http_status(wsi, HTTP_STATUS_NOT_FOUND, nullptr);
        return 1;
    }
    return web_->Answer(wsi, path, port_, log_);
}

void CLWS::OnEstablished(struct lws* wsi)
{
    if (wsi != client_)
        return;
    generation_.fetch_add(1);
    int32_t expected = 0;
    if (!connected_.compare_exchange_strong(expected, 1))
        return;
    connection_ = wsi;
    received_ = 0;
    Report(kClwsConnected, nullptr, 0);
}

void CLWS::OnClosed(struct lws* wsi)
{
    if (wsi != client_)
        return;
    client_ = nullptr;
    connection_ = nullptr;
    {
        std::lock_guard<std::mutex> lock(queueMutex_);
        queue_.clear();
        waitingBytes_ = 0;
    }
    int32_t expected = 1;
    if (connected_.compare_exchange_strong(expected, 0))
        Report(kClwsDisconnected, nullptr, 0);
}

bool CLWS::GrowReceiveBuffer(uint32_t needed)
{
    log_.Print(u"LWS::Callback, %d > %d, Realloc Memory", needed, receiveCapacity_);
    char* grown = nullptr;
    if (needed < options_.maxMessage)
        grown = static_cast<char*>(UTK_Alloc(static_cast<size_t>(needed) + 1));
    if (grown == nullptr) {
        log_.Print(u"LWS::Callback, Realloc Memory Error");
        return false;
    }
    std::memcpy(grown, receiveBuffer_, received_);
    UTK_Free(receiveBuffer_);
    receiveBuffer_ = grown;
    receiveCapacity_ = needed + 1;
    log_.Print(u"LWS::Callback, Realloc Memory Success");
    return true;
}

void CLWS::OnReceive(struct lws* wsi, const void* in, size_t len)
{
    const uint64_t needed64 = static_cast<uint64_t>(received_) + len;
    if (needed64 + 1 > receiveCapacity_) {
        // Grow once for the rest of the frame too, not once per piece.
        const uint64_t frame = needed64 + lws_remaining_packet_payload(wsi);
        GrowReceiveBuffer(frame > UINT32_MAX - 1 ? UINT32_MAX - 1 : static_cast<uint32_t>(frame));
    }
    if (needed64 + 1 <= receiveCapacity_) {
        std::memcpy(receiveBuffer_ + received_, in, len);
        received_ = static_cast<uint32_t>(needed64);
    }
    if (lws_is_final_fragment(wsi) && lws_remaining_packet_payload(wsi) == 0)
        Report(kClwsMessage, receiveBuffer_, received_);
}

void CLWS::Report(int32_t state, char* data, uint32_t length)
{
    if (log_.PerMessage())
        log_.Write(MessageLine(state, length, data));
    if (handler_ != nullptr)
        handler_(state, data, length, handlerUser_);
    // Everything the message used goes back to zero, so the buffer always
    // holds nothing but the message being assembled and its terminator.
    if (receiveBuffer_ != nullptr) {
        const uint32_t used = received_ + 1 < receiveCapacity_ ? received_ + 1 : receiveCapacity_;
        std::memset(receiveBuffer_, 0, used);
    }
    received_ = 0;
}

bool CLWS::GrowSendBuffer(uint32_t needed)
{
    log_.Print(u"LWS::SendPacket, %d > %d, Realloc Memory", needed + LWS_PRE, sendCapacity_ + LWS_PRE);
    UTK_Free(sendBuffer_);
    sendUsed_ = 0;
    sendBuffer_ = static_cast<unsigned char*>(UTK_Alloc(static_cast<size_t>(needed) + LWS_PRE));
    if (sendBuffer_ == nullptr) {
        sendCapacity_ = 0;  // the next message tries again
        log_.Print(u"LWS::SendPacket, Realloc Memory Error");
        return false;
    }
    sendCapacity_ = needed;
    log_.Print(u"LWS::SendPacket, Realloc Memory Success");
    return true;
}

int CLWS::OnWriteable(struct lws* wsi)
{
    // The message leaves the queue in its list place, which comes back
    // among the spares at the next turn.
    std::list<Outgoing> sending;
    bool more = false;
    {
        std::lock_guard<std::mutex> lock(queueMutex_);
        KeepSpare();
        // Messages queued for an earlier client are never sent to this one.
        while (!queue_.empty() && queue_.front().generation != generation_.load()) {
            waitingBytes_ -= queue_.front().text.size() + kMessageOverhead;
            queue_.pop_front();
        }
        if (queue_.empty())
            return 0;
        sending.splice(sending.end(), queue_, queue_.begin());
        waitingBytes_ -= sending.front().text.size() + kMessageOverhead;
        more = !queue_.empty();
        writing_ = 1;
    }
    const Outgoing& message = sending.front();
    const uint32_t length = static_cast<uint32_t>(message.text.size());
    bool ready = true;
    if (length > sendCapacity_ || sendBuffer_ == nullptr)
        ready = GrowSendBuffer(length);
    if (ready) {
        std::memset(sendBuffer_ + LWS_PRE, 0, sendUsed_);
        std::memcpy(sendBuffer_ + LWS_PRE, message.text.data(), length);
        sendUsed_ = length;
        const auto protocol = message.mode == kClwsBinary ? LWS_WRITE_BINARY : LWS_WRITE_TEXT;
        if (lws_write(wsi, sendBuffer_ + LWS_PRE, length, protocol) < static_cast<int>(length)) {
            writing_ = 0;
            return -1;  // the connection is broken; libwebsockets closes it
        }
    }
    writing_ = 0;
    sent_.swap(sending);  // the service thread's own until the next turn
    if (more)
        lws_callback_on_writable(wsi);
    return 0;
}

}  // namespace velm
