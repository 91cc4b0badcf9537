// The reading instance behind KAD_Create: a worker thread fed through a
// completion queue, so that the caller's thread never waits for a reader.
#ifndef VELM_LIBSDK_LIBKAD_INSTANCE_H
#define VELM_LIBSDK_LIBKAD_INSTANCE_H

#include "CardRecords.h"
#include "common/LibKAD.h"
#include "compose/CardTemplates.h"
#include "common/LibUTK.h"
#include "platform/CompletionQueue.h"
#include "platform/Thread.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace velm::kad {

class Instance {
public:
    Instance() = default;
    ~Instance();
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    // Loads the card templates and starts the worker. Fails with
    // KAD_ERROR_CREATE_THREAD on a running instance, with the template's
    // code (21, 22, 4) or KAD_ERROR_CREATE_QUEUE or KAD_ERROR_CREATE_THREAD
    // when a part cannot be had; a failed start leaves the instance stopped
    // with nothing held.
    void Startup(UTK_LOG log);
    // Ends the worker and waits for it; does nothing on a stopped instance.
    // Never from the worker itself, which would wait for its own end.
    void Cleanup() noexcept;

    // Queues one read (arguments already checked); fails with
    // KAD_ERROR_POST_REQUEST when the instance is not running.
    void Reader(uint32_t readerModel, int32_t cardType, kad_read_callback callback, void* user);
    // KAD_ComposeCardImage after its checks.
    int32_t Compose(const char16_t* path, int32_t layout, int32_t orientation, uint32_t photoLength, const char* photo,
                    const kad_result& result);

private:
    void StartWorker();
    void RunWorker();
    // Runs one request and calls its callback.
    void Serve(const struct Request& request);

    // 1 while stopped or stopping, 0 while running; the only word the
    // worker shares with the callers' threads.
    std::atomic<int32_t> stopFlag_{1};
    // Held while a read is queued and while the clean-up closes the queue,
    // so no read lands behind the worker's last packet (where it would
    // never be freed) or in a queue already gone.
    std::mutex posting_;
    UTK_LOG log_ = nullptr;
    std::unique_ptr<platform::CompletionQueue> queue_;
    platform::Thread worker_;
    std::string moduleDir_;
    CardTemplates templates_;
    // The worker's storage for the read in progress.
    CardRecords records_{};
    PhotoText photo_;
};

}  // namespace velm::kad

#endif  // VELM_LIBSDK_LIBKAD_INSTANCE_H
