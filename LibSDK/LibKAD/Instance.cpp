#include "Instance.h"

#include "Errors.h"
#include "LogText.h"
#include "Request.h"
#include "compose/CardComposer.h"
#include "platform/ModulePath.h"
#include "readers/Backends.h"

#include <cerrno>
#include <cstring>
#include <new>

namespace velm::kad {

Instance::~Instance()
{
    Cleanup();
}

void Instance::Startup(UTK_LOG log)
{
    if (stopFlag_.load() == 0) {
        UTK_Log_Print(log_, logtext::kStartupRunning);
        exports::Fail(KAD_ERROR_CREATE_THREAD);
    }
    log_ = log;
    // The drivers lie beside the module this code was linked into.
    moduleDir_ = platform::DirectoryOf(platform::ModulePathOf(reinterpret_cast<const void*>(&ErrorText)));
    templates_.Load(log_);
    try {
        // A fresh queue per start: nothing posted to an earlier run survives.
        queue_.reset(new (std::nothrow) platform::CompletionQueue);
        if (!queue_) {
            UTK_Log_Print(log_, logtext::kCreateQueueFailed, ENOMEM);
            exports::Fail(KAD_ERROR_CREATE_QUEUE);
        }
        stopFlag_.store(0);
        StartWorker();
    } catch (...) {
        stopFlag_.store(1);
        queue_.reset();
        templates_.Release();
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
    {
        std::lock_guard<std::mutex> lock(posting_);
        int32_t running = 0;
        if (!stopFlag_.compare_exchange_strong(running, 1))
            return;
        // The empty completion ends the worker once it has taken what was
        // posted before it. Should even this small post run out of memory, the
        // process ends here rather than wait for a worker that was never told.
        queue_->Post(nullptr);
    }
    // Not under the lock: a callback still running may try to queue a read,
    // and is refused.
    worker_.Join();
    queue_.reset();
    templates_.Release();
}

void Instance::Reader(uint32_t readerModel, int32_t cardType, kad_read_callback callback, void* user)
{
    std::lock_guard<std::mutex> lock(posting_);
    if (stopFlag_.load() != 0 || !queue_) {
        UTK_Log_Print(log_, logtext::kReaderStopped);
        exports::Fail(KAD_ERROR_POST_REQUEST);
    }
    auto* request = static_cast<Request*>(UTK_Alloc(sizeof(Request)));
    if (request == nullptr) {
        UTK_Log_Print(log_, logtext::kReaderAllocFailed, static_cast<int>(sizeof(Request)));
        exports::Fail(KAD_ERROR_OUT_OF_MEMORY);
    }
    *request = Request{readerModel, cardType, callback, user};
    queue_->Post(request);
}

void Instance::Serve(const Request& request)
{
    records_.Clear();
    photo_.Reset();
    int32_t cardType = request.cardType;
    const int32_t error = RunBackend({moduleDir_, log_}, request.readerModel, cardType, records_, photo_);
    kad_result result{0, nullptr};
    if (error == KAD_OK) {
        result.card_type = cardType;
        result.record = cardType == KAD_CARD_ID    ? static_cast<void*>(&records_.id)
                        : cardType == KAD_CARD_SSC ? static_cast<void*>(&records_.ssc)
                                                   : static_cast<void*>(&records_.permit);
    }
    request.callback(error, photo_.length, photo_.data, &result, request.user);
    photo_.Reset();
}

int32_t Instance::Compose(const char16_t* path, int32_t layout, int32_t orientation, uint32_t photoLength,
                          const char* photo, const kad_result& result)
{
    return CardComposer(log_, templates_)
        .Compose(path, layout, orientation, photoLength, photo, *static_cast<const kad_id_card*>(result.record));
}

void Instance::RunWorker()
{
    UTK_Log_Print(log_, logtext::kWorkerStart);
    for (;;) {
        void* packet = nullptr;
        queue_->Get(&packet);
        if (packet == nullptr)
            break;
        auto* request = static_cast<Request*>(packet);
        // Requests still queued when the clean-up began are dropped unread.
        if (stopFlag_.load() == 0)
            Serve(*request);
        UTK_Free(request);
    }
    UTK_Log_Print(log_, logtext::kWorkerEnd);
}

}  // namespace velm::kad

namespace velm::kad {

void CardRecords::Clear()
{
    memset(this, 0, sizeof(*this));
    permit.region = 1;
}

void PhotoText::Reset()
{
    UTK_Free(data);
    data = nullptr;
    length = 0;
}

}  // namespace velm::kad
