// What the ZAZ and ZKT back-ends share: LibTMB drives their captures itself
// on one worker thread per open device, fed through a completion queue with
// packets 1 (feature job), 2 (template job) and -1 (end the worker). The
// export thread starts and stops jobs; a 32-bit cancel flag, written with
// an atomic exchange and read with an atomic add of 0, ends a job at the
// worker's next poll for a finger.
#ifndef VELM_LIBSDK_LIBTMB_BACKENDS_CAPTUREWORKER_H
#define VELM_LIBSDK_LIBTMB_BACKENDS_CAPTUREWORKER_H

#include <atomic>
#include <cstdint>
#include <memory>

#include "SensorBackend.h"
#include "platform/CompletionQueue.h"
#include "platform/Event.h"
#include "platform/Thread.h"

namespace velm::tmb {

enum JobKind : int32_t { kNoJob = 0, kFeatureJob = 1, kTemplateJob = 2 };

class CaptureWorker : public SensorBackend {
public:
    CaptureWorker();
    ~CaptureWorker() override;

    // The life of a back-end, the same for both: the checks of every call,
    // the queue and the worker. What differs is in the hooks below.
    int32_t Startup(UTK_LOG log) final;
    void Cleanup() final;
    int32_t Open(TMB_CALLBACK callback, void* user) final;
    int32_t Close() final;
    int32_t Verify(const char16_t* first, const char16_t* second, int16_t* score) final;

    int32_t StartFeature(int32_t format, const char16_t* path) override;
    int32_t StopFeature() override;
    int32_t StartTemplate(int32_t format, const char16_t* path) override;
    int32_t StopTemplate() override;

protected:
    // The vendor library of a starting back-end, and its release at the
    // clean-up (after the worker ended); TMB_OK or the error of Startup.
    virtual int32_t LoadDriver() { return TMB_OK; }
    virtual void UnloadDriver() {}
    // Opens the sensor and starts the worker (StartWorker) in the order the
    // sensor needs, undoing both on a failure; TMB_OK or the error of Open.
    virtual int32_t OpenDevice() = 0;
    // Closes the sensor after the worker ended.
    virtual void CloseDevice() = 0;
    // Compares two records of the open sensor.
    virtual int32_t VerifyRecords(const char16_t* first, const char16_t* second, int16_t* score) = 0;
    // Starts the worker; 0, or the errno value of the failed start.
    int StartWorker();
    // Posts the end packet and waits for the worker without a time-out.
    void EndWorker();
    // Sets the cancel flag (a job ends at its next poll) and wakes a pause.
    void Cancel();
    bool Cancelled();
    // The pause between two polls for a finger: over after timeoutMs, or at
    // once when the job is cancelled meanwhile.
    void PauseBeforePoll(uint32_t timeoutMs);

    // Saves or encodes one press's image when the job wants one; the
    // state the press's image callback carries.
    int32_t MakeImage(const uint8_t* gray, int width, int height, char16_t** text);
    void ImageCallback(int32_t state, int32_t count, char16_t* text);
    // Clears the job marker and reports the job's end.
    void FinalCallback(int32_t state, int32_t kind, int32_t count, char16_t* record);

    // One job on the worker, ended by FinalCallback.
    virtual void RunJob(JobKind job) = 0;

    UTK_LOG log_ = nullptr;
    bool started_ = false;
    bool open_ = false;
    TMB_CALLBACK callback_ = nullptr;
    void* user_ = nullptr;
    int32_t counter_ = 0;
    int32_t format_ = TMB_IMAGE_NONE;
    char16_t path_[kImagePathUnits] = {};

private:
    // The queue of a starting back-end; false (logged with the back-end's
    // line) when it cannot be made.
    bool CreateQueue();
    int32_t StartJob(JobKind job, int32_t format, const char16_t* path, const char16_t* postLine);
    int32_t StopJob(JobKind job);
    void RunWorker();

    std::unique_ptr<platform::CompletionQueue> queue_;
    platform::Thread worker_;
    std::atomic<int32_t> cancel_{0};
    std::atomic<int32_t> job_{kNoJob};
    platform::Event wake_{false, false};
};

}  // namespace velm::tmb

#endif  // VELM_LIBSDK_LIBTMB_BACKENDS_CAPTUREWORKER_H
