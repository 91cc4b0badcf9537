// The reading instance behind KAD_Create: a worker thread fed through a
// completion queue, so that the caller's thread never waits for a reader.
#pragma once

#include "common/LibUTK.h"
#include "platform/CompletionQueue.h"
#include "platform/Thread.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace velm::kad {

class Instance {
public:
    Instance() = default;
    ~Instance();
    Instance(const Instance &) = delete;
    Instance &operator=(const Instance &) = delete;

    // Starts the worker. Fails with KAD_ERROR_CREATE_THREAD on a running
    // instance, KAD_ERROR_CREATE_QUEUE or KAD_ERROR_CREATE_THREAD when a
    // part cannot be made; a failed start leaves the instance stopped.
    void Startup(UTK_LOG log);
    // Ends the worker and waits for it; does nothing on a stopped instance.
    // Never from the worker itself, which would wait for its own end.
    void Cleanup() noexcept;

private:
    void StartWorker();
    void RunWorker();

    // 1 while stopped or stopping, 0 while running; the only word the
    // worker shares with the callers' threads.
    std::atomic<int32_t> stopFlag_{1};
    UTK_LOG log_ = nullptr;
    std::unique_ptr<platform::CompletionQueue> queue_;
    platform::Thread worker_;
};

} // namespace velm::kad
