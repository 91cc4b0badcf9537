/*
 * Implements the life the worker-driven back-ends share. Startup loads the driver and makes the
 * queue. Open stores the callback and lets the back-end open the sensor and start the worker.
 * Close cancels, ends and joins the worker before the sensor closes, and Cleanup closes first when
 * needed. StartJob posts a job number to the queue, and RunWorker takes packets one by one and
 * runs each job to its FinalCallback, so jobs never overlap.
 */
#include "CaptureWorker.h"

#include <cerrno>
#include <cstdint>
#include <new>

#include "FingerprintImage.h"

namespace velm::tmb {
namespace {

constexpr intptr_t kEndPacket = -1;

// Job numbers travel through the queue as pointer-sized values, and -1 ends the worker.
void* Packet(intptr_t command)
{
    return reinterpret_cast<void*>(command);
}

}  // namespace

CaptureWorker::CaptureWorker() = default;

CaptureWorker::~CaptureWorker() = default;

int32_t CaptureWorker::Startup(UTK_LOG log)
{
    if (started_)
        return TMB_ERROR_ALREADY_STARTED;
    log_ = log;
    open_ = false;
    format_ = TMB_IMAGE_NONE;
    const int32_t rc = LoadDriver();
    if (rc != TMB_OK)
        return rc;
    // A failed queue unloads the driver again, so a failed Startup leaves nothing loaded.
    if (!CreateQueue()) {
        UnloadDriver();
        return TMB_ERROR_BACKEND_QUEUE;
    }
    started_ = true;
    return TMB_OK;
}

void CaptureWorker::Cleanup()
{
    if (!started_)
        return;
    // The worker waits on the queue and calls the library: it ends first.
    if (open_)
        Close();
    started_ = false;
    // The queue goes only after Close has joined the worker that reads it.
    queue_.reset();
    UnloadDriver();
}

int32_t CaptureWorker::Open(TMB_CALLBACK callback, void* user)
{
    if (!started_)
        return TMB_ERROR_NOT_STARTED;
    if (open_)
        return TMB_ERROR_ALREADY_OPEN;
    // Stored before OpenDevice, since a job on the worker it starts calls back through these.
    callback_ = callback;
    user_ = user;
    const int32_t rc = OpenDevice();
    open_ = rc == TMB_OK;
    return rc;
}

int32_t CaptureWorker::Close()
{
    if (const int32_t ready = SensorReady(started_, open_); ready != TMB_OK)
        return ready;
    // open_ drops first so that new calls are refused. The cancel makes a running job end at its
    // next poll, and the worker reads the end packet only after RunJob returns, so the sensor
    // closes with no job using it.
    open_ = false;
    Cancel();
    EndWorker();
    CloseDevice();
    return TMB_OK;
}

int32_t CaptureWorker::Verify(const char16_t* first, const char16_t* second, int16_t* score)
{
    if (const int32_t ready = SensorReady(started_, open_); ready != TMB_OK)
        return ready;
    return VerifyRecords(first, second, score);
}

bool CaptureWorker::CreateQueue()
{
    try {
        queue_ = std::make_unique<platform::CompletionQueue>();
        return true;
    } catch (const std::bad_alloc&) {
        UTK_Log_Print(log_, u"TMB::Startup::CreateIoCompletionPort() error: %d", ENOMEM);
        return false;
    }
}

int CaptureWorker::StartWorker()
{
    cancel_.exchange(0);
    return worker_.Start([this] { RunWorker(); });
}

void CaptureWorker::EndWorker()
{
    // Posting the end never fails short of memory; without it the worker
    // would wait for ever, so a failed post still ends it through the flag.
    try {
        queue_->Post(Packet(kEndPacket));
    } catch (const std::bad_alloc&) {
    }
    worker_.Join();
}

void CaptureWorker::Cancel()
{
    cancel_.exchange(1);
    wake_.Set();
}

bool CaptureWorker::Cancelled()
{
    return cancel_.fetch_add(0) != 0;
}

void CaptureWorker::PauseBeforePoll(uint32_t timeoutMs)
{
    wake_.Wait(timeoutMs);
}

int32_t CaptureWorker::StartFeature(int32_t format, const char16_t* path)
{
    return StartJob(kFeatureJob, format, path, u"TMB::StartFeature::PostQueuedCompletionStatus() error: %d");
}

int32_t CaptureWorker::StartTemplate(int32_t format, const char16_t* path)
{
    return StartJob(kTemplateJob, format, path, u"TMB::StartTemplate::PostQueuedCompletionStatus() error: %d");
}

int32_t CaptureWorker::StopFeature()
{
    return StopJob(kFeatureJob);
}

int32_t CaptureWorker::StopTemplate()
{
    return StopJob(kTemplateJob);
}

int32_t CaptureWorker::StartJob(JobKind job, int32_t format, const char16_t* path, const char16_t* postLine)
{
    if (const int32_t ready = SensorReady(started_, open_); ready != TMB_OK)
        return ready;
    // One job at a time: a second start, of either kind, is refused until FinalCallback clears the
    // marker.
    if (job_.fetch_add(0) != kNoJob)
        return TMB_ERROR_INVALID_OPERATION;
    // The flag and the wake event are reset, so a stop or close of an earlier job neither cancels
    // this one nor cuts short its first pause.
    cancel_.exchange(0);
    wake_.Reset();
    counter_ = 0;
    format_ = format;
    UTK_WCSCOPY(path_, kImagePathUnits, path);
    // Marked before the packet goes, so that a job ending at once cannot
    // clear its marker before it was set and leave it set for ever.
    job_.exchange(job);
    try {
        queue_->Post(Packet(job));
    } catch (const std::bad_alloc&) {
        job_.exchange(kNoJob);
        UTK_Log_Print(log_, postLine, ENOMEM);
        return TMB_ERROR_CREATE_QUEUE;
    }
    return TMB_OK;
}

int32_t CaptureWorker::StopJob(JobKind job)
{
    if (const int32_t ready = SensorReady(started_, open_); ready != TMB_OK)
        return ready;
    // Only the running kind can be stopped; StopFeature during a template job is refused.
    if (job_.fetch_add(0) != job)
        return TMB_ERROR_INVALID_OPERATION;
    Cancel();
    return TMB_OK;
}

void CaptureWorker::RunWorker()
{
    for (;;) {
        void* packet = nullptr;
        queue_->Get(&packet);
        const intptr_t command = reinterpret_cast<intptr_t>(packet);
        if (command == kEndPacket)
            return;
        // Any other packet value is ignored.
        if (command == kFeatureJob || command == kTemplateJob)
            RunJob(static_cast<JobKind>(command));
    }
}

int32_t CaptureWorker::MakeImage(const uint8_t* gray, int width, int height, char16_t** text)
{
    *text = nullptr;
    // When no image is wanted, text stays null and the press reports TMB_OK.
    if (format_ == TMB_IMAGE_NONE)
        return TMB_OK;
    return SaveFingerprintImage(log_, format_, path_, gray, width, height, text);
}

void CaptureWorker::ImageCallback(int32_t state, int32_t count, char16_t* text)
{
    callback_(state, TMB_KIND_IMAGE, count, text, user_);
}

void CaptureWorker::FinalCallback(int32_t state, int32_t kind, int32_t count, char16_t* record)
{
    // Cleared before the caller hears of the end, so that a job started as
    // soon as it has is not refused as running.
    job_.exchange(kNoJob);
    callback_(state, kind, count, record, user_);
}

}  // namespace velm::tmb
