/*
 * Turns command-endpoint messages and device events into packets on one completion queue, which a
 * single worker thread runs in order. The endpoint's thread checks each message into Arguments and
 * posts it. The worker either runs an event or looks up and runs a command, then sends the reply
 * to the client that sent it. Command packets the worker has finished with go back through
 * spareCommands_, so the endpoint thread can reuse them together with their Arguments. Startup
 * must run before anything is posted, and Cleanup posts a null item that ends the worker, then
 * frees whatever was queued behind it.
 */
#include "logic/CLogic.h"

#include <cstring>
#include <new>

#include "commands/CommandCall.h"
#include "common/LogSafe.h"
#include "events/EventPackets.h"
#include "events/EventTable.h"
#include "logic/Packet.h"
#include "protocol/CommandCheck.h"
#include "protocol/CommandTable.h"
#include "protocol/Reply.h"

namespace velm {
namespace {

// Longer messages are logged only up to here when they fail the check.
constexpr uint32_t kLoggedMessageLimit = 4096;

// Posted as a command packet without arguments when the command page disconnects.
constexpr int32_t kDeinitializeCommand = 3;

}  // namespace

CLogic::~CLogic()
{
    // Cleanup runs first so that the worker has stopped, and no longer gives packets to the ring,
    // before the ring is drained.
    Cleanup();
    while (Packet* spare = spareCommands_.Take())
        FreeEventPacket(spare);
}

PlugError CLogic::Startup(CLWS* preview0, CLWS* preview1, CLWS* command)
{
    // With nothrow, a failed allocation leaves queue_ null and is reported as ENOMEM instead of
    // throwing.
    queue_.reset(new (std::nothrow) platform::CompletionQueue());
    if (!queue_) {
        UTK_Log_Print(log_, u"Startup, CreateIoCompletionPort() error: %d", ENOMEM);
        return kQueueNotCreated;
    }
    preview_[0] = preview0;
    preview_[1] = preview1;
    command_ = command;
    // The plugin gets the queue before the worker starts so that device callbacks can post to it;
    // if the thread fails to start, the queue is taken back.
    plugin_.SetQueue(queue_.get());
    const int error = worker_.Start([this] { WorkerLoop(); });
    if (error != 0) {
        queue_.reset();
        plugin_.SetQueue(nullptr);
        UTK_Log_Print(log_, u"Startup, CreateThread() error: %d", error);
        return kWorkerNotStarted;
    }
    return kOk;
}

void CLogic::Cleanup()
{
    if (!queue_)
        return;
    queue_->Post(nullptr);  // the empty completion ends the worker
    // Join waits until WorkerLoop has seen the null item and run plugin_.Deinitialize, so the
    // devices are closed before the leftover packets are freed.
    worker_.Join();
    // Packets behind the empty completion are never run; free them all the same.
    void* left = nullptr;
    // Drains the remaining items until Get returns false; null items are skipped.
    while (queue_->Get(&left, 0))
        if (left != nullptr)
            FreeEventPacket(static_cast<Packet*>(left));
    plugin_.SetQueue(nullptr);
    queue_.reset();
}

PlugError CLogic::PostPacket(int32_t type, std::unique_ptr<Arguments> arguments, uint64_t client)
{
    // The packet is raw UTK_Alloc memory, not a constructed object; all three fields are set
    // below.
    auto* packet = static_cast<Packet*>(UTK_Alloc(sizeof(Packet)));
    if (packet == nullptr) {
        UTK_Log_Print(log_, u"PostPacket, UTK_Alloc() error: Out Of Memory\n");
        return kOutOfMemory;
    }
    packet->type = type;
    // From here the packet owns the arguments; on the out-of-memory return above they are still
    // held by the unique_ptr and deleted with it.
    packet->arguments = arguments.release();
    packet->client = client;
    Queue(packet);
    return kOk;
}

void CLogic::Queue(Packet* packet)
{
    if (!queue_) {
        // No worker: the service runs on, but commands get no reply.
        const int32_t type = packet->type;
        FreeEventPacket(packet);
        UTK_Log_Print(log_, u"PostPacket, no worker: command %d dropped", type);
        return;
    }
    queue_->Post(packet);
}

// Worker thread.
void CLogic::ReleaseCommandPacket(Packet* packet)
{
    // A packet is kept for reuse only if it has arguments whose text fits in kSpareTextBytes and
    // Give accepts it; otherwise it is freed.
    if (packet->arguments != nullptr && packet->arguments->TextBytes() <= kSpareTextBytes &&
        spareCommands_.Give(packet))
        return;
    FreeEventPacket(packet);
}

void CLogic::CommandReceiveHandler(int32_t state, char* data, uint32_t length, void* user)
{
    auto* self = static_cast<CLogic*>(user);
    switch (state) {
    case kClwsDisconnected:
        // Losing the page closes all devices; the reply goes nowhere.
        self->PostPacket(kDeinitializeCommand, nullptr, self->command_->Client());
        break;
    case kClwsMessage:
        self->OnMessage(data, length);
        break;
    default:
        break;
    }
}

void CLogic::OnMessage(char* data, uint32_t length)
{
    int32_t id = -1;
    PlugError error = kOutOfMemory;
    // A packet the worker gave back comes with its arguments; without one
    // the arguments are made first and the packet once they passed.
    Packet* spare = spareCommands_.Take();
    // A new Arguments is made only when no spare packet is available; fresh stays null when a
    // spare supplies the arguments.
    std::unique_ptr<Arguments> fresh(spare == nullptr ? new (std::nothrow) Arguments : nullptr);
    Arguments* arguments = spare != nullptr ? spare->arguments : fresh.get();
    if (arguments != nullptr)
        error = CheckCommand(data, length, &id, arguments);
    // A checked message reuses the spare packet directly, so this path allocates nothing.
    if (error == kOk && spare != nullptr) {
        spare->type = id;
        spare->client = command_->Client();
        Queue(spare);
        return;
    }
    // A spare packet whose message failed the check is freed rather than given back to the ring.
    if (spare != nullptr)
        FreeEventPacket(spare);
    // Without a spare, the packet is allocated only after the check has passed; PostPacket can
    // still fail with kOutOfMemory.
    if (error == kOk)
        error = PostPacket(id, std::move(fresh), command_->Client());
    if (error == kOk)
        return;

    // Example: a 5000-byte message that fails the check is logged as its first 4096 bytes followed
    // by "...", while the length field still shows 5000.
    const bool cut = length > kLoggedMessageLimit;
    const std::string content(data != nullptr ? data : "", cut ? kLoggedMessageLimit : length);
    char16_t* content16 = UTK_UTF8_To_UNICODE(content.c_str());
    const std::u16string shown = LogSafe(content16);
    if (cut)
        UTK_Log_Print(log_, u"Parser JSON Packet error: %d, length: %d, content: %s...\n", error, length,
                      shown.c_str());
    else
        UTK_Log_Print(log_, u"Parser JSON Packet error: %d, length: %d, content: %s\n", error, length, shown.c_str());
    UTK_Free(content16);
    // The failure reply is sent without a client argument, unlike replies from the worker.
    const std::string reply = CheckFailureReply(error);
    command_->SendPacket(reply.c_str(), static_cast<uint32_t>(reply.size()), kClwsText);
}

void CLogic::Send(const std::string& text, const Packet* command)
{
    if (text == "null\n" || text.empty())
        return;  // the handler set nothing
    const auto length = static_cast<uint32_t>(text.size());
    // Command replies go only to the client recorded in the packet; event output, sent with a null
    // command, uses the call without a client.
    if (command != nullptr)
        command_->SendPacket(text.c_str(), length, kClwsText, command->client);
    else
        command_->SendPacket(text.c_str(), length, kClwsText);
}

void CLogic::RunPacket(Packet* packet)
{
    // Event packets belong to RunEvent, so the worker must not release them afterwards.
    if (packet->type >= kFirstEventType) {
        EventOutput out;
        out.command = [this](const std::string& text) { Send(text, nullptr); };
        // camera indexes preview_ directly, so event code must pass 0 or 1.
        out.preview = [this](int camera, const char* text, uint32_t length) {
            preview_[camera]->SendPacket(text, length, kClwsText);
        };
        RunEvent(packet, plugin_, out);  // frees the packet
        return;
    }
    const CommandSpec* row = FindCommand(packet->type);
    if (row == nullptr)
        return;  // the check lets no such packet in
    // Commands without arguments run against one shared empty Arguments.
    static const Arguments kNoArguments;
    RunCommand(*row, packet->arguments != nullptr ? *packet->arguments : kNoArguments, plugin_, replyText_);
    Send(replyText_, packet);
    // replyText_ is reused across commands; only a buffer that grew past kKeptReplyBytes is
    // released, by swapping it with an empty string.
    if (replyText_.capacity() > kKeptReplyBytes)
        std::string().swap(replyText_);  // a bulky reply's room is not kept
}

void CLogic::WorkerLoop()
{
    for (;;) {
        void* item = nullptr;
        queue_->Get(&item);
        if (item == nullptr)
            break;
        auto* packet = static_cast<Packet*>(item);
        // Whether the packet is an event is decided before RunPacket runs, because RunPacket frees
        // event packets itself.
        const bool event = packet->type >= kFirstEventType;
        // An exception from a command or an event is logged and the loop continues, so one failing
        // packet does not stop the worker.
        try {
            RunPacket(packet);
        } catch (...) {
            UTK_Log_Print(log_, u"Worker, packet %d error: exception", packet->type);
        }
        // Command packets go back to the ring or are freed here, even after an exception.
        if (!event)
            ReleaseCommandPacket(packet);
    }
    // The devices are closed on the worker thread after the null item ends the loop.
    plugin_.Deinitialize();
}

}  // namespace velm
