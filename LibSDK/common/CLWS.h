// CLWS: a one-client WebSocket endpoint (libwebsockets 4): a server on one
// TCP port, or a client of one such server (StartupClient).
//
// Each endpoint owns a libwebsockets context served by its own thread. It
// admits one client at a time (a second one is refused during the
// handshake), reassembles every incoming message into one growing buffer and
// hands it whole to the receive handler, and sends text messages.
//
// libwebsockets lets only the service thread write to a connection, so
// SendPacket (callable from any thread) queues a copy and wakes the loop;
// the service thread writes the queue in order, one whole message at a
// time. Messages queued for a client that has gone are dropped, never sent
// to the next one.
//
// What waits for a client is bounded, so a client that stops reading cannot
// make the process grow: on a stream (a preview) only the newest message
// waits, each new one replacing the one before; elsewhere a client that
// falls more than maxWaiting bytes behind is disconnected, with a log line.
// CleanupService and SendPacket exclude each other, so a send racing the
// stop finds the endpoint either running or stopped, never half gone.
//
// Who may connect is decided by ConnectionAdmission, what plain HTTP reaches
// by WebFolder, and every line goes through EndpointLog.
#ifndef VELM_LIBSDK_COMMON_CLWS_H
#define VELM_LIBSDK_COMMON_CLWS_H

#include <atomic>
#include <cstdint>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/ConnectionAdmission.h"
#include "common/EndpointLog.h"
#include "common/LibUTK.h"
#include "common/OriginPolicy.h"
#include "common/WebFolder.h"
#include "platform/Thread.h"

struct lws;
struct lws_context;
struct lws_protocols;
struct lws_vhost;

namespace velm {

// Receive handler states.
enum ClwsState : int32_t {
    kClwsConnected = 0,     // a client connected; no data
    kClwsMessage = 1,       // a whole message; data is zero-terminated
    kClwsDisconnected = 2,  // the client left; no data
};

// data may be rewritten in place by the handler; it stays valid only during the call.
using ClwsHandler = void (*)(int32_t state, char* data, uint32_t length, void* user);

// The write mode of SendPacket: every message of the system is text.
enum ClwsWriteMode : int32_t { kClwsText = 0, kClwsBinary = 1 };

struct ClwsOptions {
    // Addresses to listen on; the loopback ones unless a setting widens them.
    std::vector<std::string> listen{"127.0.0.1", "::1"};
    OriginPolicy access;
    // Receive buffer ceiling: a larger message is cut (and so refused by its reader).
    uint32_t maxMessage = 64u * 1024u * 1024u;
    // A stream of which only the newest message matters (camera preview):
    // a new message replaces the one still waiting for the client.
    bool newestOnly = false;
    // Otherwise the bytes that may wait for one client (each message counted
    // with kMessageOverhead more); a client further behind is disconnected.
    // A single message larger than this still goes when nothing waits.
    uint64_t maxWaiting = 64u * 1024u * 1024u;
    // Buffers at start; larger messages grow them, and they stay that size.
    uint32_t sendCapacity = 4u * 1024u * 1024u;  // payload bytes
    uint32_t receiveCapacity = 4u * 1024u * 1024u;
    // When set, a server admits only a handshake carrying
    // "Authorization: Bearer <token>", and a client sends that header.
    std::string token;
    // When set, every line goes to this log instead of the WebSocket log, and
    // the per-message line is left out.
    UTK_LOG ownerLog = nullptr;
    // Folder served over plain HTTP on this port (GET only, nothing outside
    // it); empty: HTTP requests other than the WebSocket upgrade get 404.
    std::string webRoot;
};

class CLWS {
public:
    static constexpr uint32_t kSendCapacity = 4u * 1024u * 1024u;  // payload bytes
    static constexpr uint32_t kReceiveCapacity = 4u * 1024u * 1024u;
    // Bookkeeping counted with every waiting message.
    static constexpr uint32_t kMessageOverhead = 64;

    CLWS();
    virtual ~CLWS();
    CLWS(const CLWS&) = delete;
    CLWS& operator=(const CLWS&) = delete;

    // The WebSocket log every endpoint writes to; set before StartupService.
    static void SetLog(UTK_LOG log);
    // Route libwebsockets' own diagnostics (mask of LLL_* levels) into the log.
    static void SetLibraryLogLevel(int mask);

    void SetOptions(const ClwsOptions& options);

    // Server: listens on the option's addresses at the port (0: one that the
    // system assigns, see ListenPort).
    bool StartupService(int port, ClwsHandler handler, void* user);
    // Client: connects to host:port at path "/" (protocol "http-only", no
    // origin). False when the connection cannot even be started; a refused
    // or failed connection is reported as kClwsDisconnected.
    bool StartupClient(const std::string& host, int port, ClwsHandler handler, void* user);
    void CleanupService();
    // Waits up to timeoutMs until every queued message was written; false on time-out.
    bool WaitSent(uint32_t timeoutMs);
    // Queues one message (length 0: up to the terminating zero); false when
    // no client is connected or the message cannot be held.
    bool SendPacket(const char* text, uint32_t length, int32_t mode);
    // The same, only to the client with that number: an answer never
    // reaches a client that did not ask.
    bool SendPacket(const char* text, uint32_t length, int32_t mode, uint64_t client);
    // The number of the client connected now (or last); each client gets a new one.
    uint64_t Client() const { return generation_.load(); }

    bool IsRunning() const { return running_.load(); }
    bool IsConnected() const { return connected_.load() != 0; }
    int Port() const { return port_; }
    // The port the server listens on while it runs (the assigned one for
    // port 0), else -1.
    int ListenPort() const;
    // Capacities for diagnostics and tests.
    uint32_t SendCapacity() const { return sendCapacity_; }
    uint32_t ReceiveCapacity() const { return receiveCapacity_; }
    // Bytes waiting for the client (with the overhead), not yet handed to
    // libwebsockets.
    uint64_t WaitingBytes();

    // Entry point for libwebsockets' callback (service thread only).
    int OnEvent(struct lws* wsi, int reason, void* in, size_t len);

private:
    struct Outgoing {
        uint64_t generation;
        int32_t mode;
        std::string text;
    };
    // Sent messages kept for the next ones (their list places and texts'
    // room), so a steady flow of messages allocates nothing; a text larger
    // than this is not kept.
    static constexpr size_t kSpareMessages = 4;
    static constexpr size_t kSpareTextBytes = 65536;

    // The one-client rule, then the admission's checks.
    bool Admit(struct lws* wsi);
    int FilterHttp(struct lws* wsi, const char* path);
    void OnEstablished(struct lws* wsi);
    void OnClosed(struct lws* wsi);
    void OnReceive(struct lws* wsi, const void* in, size_t len);
    int OnWriteable(struct lws* wsi);
    void Report(int32_t state, char* data, uint32_t length);
    bool GrowReceiveBuffer(uint32_t needed);
    bool GrowSendBuffer(uint32_t needed);
    void ServiceLoop();
    void FreeBuffers();
    // The one protocol both roles speak: "http-only" with the endpoint callback.
    void FillProtocols();
    bool CreateContext(int port);
    void OpenWebFolder(int port);
    // The number of addresses listening; 0 when the port is taken on one.
    int CreateVhosts(int port);
    bool CreateClientContext();
    // The state a start begins from, in either role.
    void ResetForStart(ClwsHandler handler, void* user, int port, bool clientRole);
    bool StartServiceThread();
    bool AllocateBuffers();
    enum class Room { kFits, kThinned, kCutOff, kNoMemory };
    Room MakeRoom(uint64_t cost, uint64_t client);
    void CloseLaggingClient();
    void OnCancelled();
    // queueMutex_ held: the message queued, in a spare's place when one waits.
    void Enqueue(uint64_t client, int32_t mode, const char* text, uint32_t length);
    // queueMutex_ held: the sent message back among the spares, or freed.
    void KeepSpare();

    ClwsOptions options_;
    EndpointLog log_;
    ConnectionAdmission admission_;
    int port_ = 0;

    // Touched by the service thread only.
    struct lws* client_ = nullptr;  // admitted during its handshake
    struct lws* connection_ = nullptr;
    uint32_t received_ = 0;
    uint32_t receiveCapacity_ = 0;
    char* receiveBuffer_ = nullptr;
    uint32_t sendCapacity_ = 0;  // payload bytes, not counting the pre-padding
    uint32_t sendUsed_ = 0;
    unsigned char* sendBuffer_ = nullptr;
    std::list<Outgoing> sent_;  // the last message written, a spare at the next turn

    ClwsHandler handler_ = nullptr;
    void* handlerUser_ = nullptr;

    std::atomic<int32_t> connected_{0};
    std::atomic<int32_t> stop_{0};
    std::atomic<uint64_t> generation_{0};

    // Guards the queue and what a sender needs of the endpoint: whether it
    // takes messages, and the context it wakes.
    std::mutex queueMutex_;
    std::list<Outgoing> queue_;
    std::list<Outgoing> spare_;
    uint64_t waitingBytes_ = 0;
    bool accepting_ = false;      // between a start and the beginning of the stop
    uint64_t cutOff_ = 0;         // the client disconnected for falling behind
    bool cutOffPending_ = false;  // its connection still to be closed
    uint64_t thinned_ = 0;        // the last client whose stream lost a message

    struct lws_context* context_ = nullptr;
    std::unique_ptr<struct lws_protocols[]> protocols_;  // entry 0 and the end marker
    std::unique_ptr<WebFolder> web_;                     // made at each start; its mount must outlive the context
    std::atomic<bool> running_{false};
    bool clientRole_ = false;
    std::atomic<int32_t> writing_{0};
    struct lws_vhost* vhost_ = nullptr;   // the first listening one
    std::deque<std::string> vhostNames_;  // as long as the context uses them
    platform::Thread serviceThread_;
};

}  // namespace velm

#endif  // VELM_LIBSDK_COMMON_CLWS_H
