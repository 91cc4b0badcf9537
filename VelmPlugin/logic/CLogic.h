// CLogic: the request queue and its single worker.
//
// Every command of the page and every result of a device becomes a packet
// on one queue; one worker thread takes them off in order, runs them and
// writes the replies. Commands therefore never overlap, and a reply always
// leaves before anything queued after its command.
#ifndef VELM_VELMPLUGIN_LOGIC_CLOGIC_H
#define VELM_VELMPLUGIN_LOGIC_CLOGIC_H

#include <cstdint>
#include <memory>
#include <string>

#include "common/CLWS.h"
#include "common/LibUTK.h"
#include "logic/Packet.h"
#include "platform/CompletionQueue.h"
#include "platform/HandBackRing.h"
#include "platform/Thread.h"
#include "plugin/CPlugin.h"
#include "protocol/Arguments.h"
#include "protocol/PlugError.h"

namespace velm {

class CLogic {
public:
    CLogic(UTK_LOG log, const SessionConfig& session) : log_(log)
    {
        plugin_.SetLog(log);
        plugin_.Configure(session);
    }
    ~CLogic();

    PlugError Startup(CLWS* preview0, CLWS* preview1, CLWS* command);
    // Ends the worker, which first de-initialises every device.
    void Cleanup();

    // Queues a command packet with the members the check read (null: none),
    // from the given client of the command endpoint.
    PlugError PostPacket(int32_t type, std::unique_ptr<Arguments> arguments, uint64_t client);

    // The command endpoint's receive handler; user is this CLogic.
    static void CommandReceiveHandler(int32_t state, char* data, uint32_t length, void* user);

private:
    // Command packets the worker is done with wait here for the endpoint's
    // thread to fill them with its next messages (arguments and all).
    static constexpr size_t kSpareCommands = 8;
    // A packet whose arguments hold more text than this is freed instead.
    static constexpr size_t kSpareTextBytes = 4096;
    // The worker writes every reply into one text; past this its room goes.
    static constexpr size_t kKeptReplyBytes = 16384;

    void OnMessage(char* data, uint32_t length);
    void Queue(Packet* packet);
    void ReleaseCommandPacket(Packet* packet);
    void WorkerLoop();
    void RunPacket(Packet* packet);
    void Send(const std::string& text, const Packet* command);

    UTK_LOG log_;
    CPlugin plugin_;
    std::unique_ptr<platform::CompletionQueue> queue_;
    platform::HandBackRing<Packet, kSpareCommands> spareCommands_;  // worker gives, endpoint takes
    std::string replyText_;  // worker
    platform::Thread worker_;
    CLWS* preview_[2] = {nullptr, nullptr};
    CLWS* command_ = nullptr;
};

}  // namespace velm

#endif  // VELM_VELMPLUGIN_LOGIC_CLOGIC_H
