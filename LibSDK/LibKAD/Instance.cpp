#include "Instance.h"

#include "Errors.h"
#include "LogText.h"

#include <cerrno>
#include <new>

namespace velm::kad {

Instance::~Instance() { Cleanup(); }

void Instance::Startup(UTK_LOG log)
{
    if (stopFlag_.load() == 0) {
        UTK_Log_Print(log_, logtext::kStartupRunning);
        exports::Fail(KAD_ERROR_CREATE_THREAD);
    }
    log_ = log;
    // A fresh queue per start: nothing posted to an earlier run survives.
    queue_.reset(new (std::nothrow) platform::CompletionQueue);
    if (!queue_) {
        UTK_Log_Print(log_, logtext::kCreateQueueFailed, ENOMEM);
        exports::Fail(KAD_ERROR_CREATE_QUEUE);
    }
    stopFlag_.store(0);
    try {
        StartWorker();
    } catch (...) {
        stopFlag_.store(1);
        queue_.reset();
        throw;
    }
}

void Instance::StartWorker()
{
    const int error = worker_.Start([this] { RunWorker(); });
    if (error != 0) {
        UTK_Log_Print(log_, logtext::kCreateThreadFailed, error);
        exports::Fail(KAD_ERROR_CREATE_THREAD);
    }
}

void Instance::Cleanup() noexcept
{
    int32_t running = 0;
    if (!stopFlag_.compare_exchange_strong(running, 1))
        return;
    // The empty completion ends the worker once it has taken what was
    // posted before it. Should even this small post run out of memory, the
    // process ends here rather than wait for a worker that was never told.
    queue_->Post(nullptr);
    worker_.Join();
    queue_.reset();
}

void Instance::RunWorker()
{
    UTK_Log_Print(log_, logtext::kWorkerStart);
    for (;;) {
        void *packet = nullptr;
        queue_->Get(&packet);
        // Until reads are queued, the only packet is the empty completion.
        if (packet == nullptr)
            break;
    }
    UTK_Log_Print(log_, logtext::kWorkerEnd);
}

} // namespace velm::kad
