// The OCR instance behind OCR_Create. Each job runs in a worker process of
// its own (VelmScribe12, beside this library), which logs into the folder
// given at start-up. The worker is started by the call that starts the job;
// a thread of the job then serves it and calls back. One job at a time.
#ifndef VELM_LIBSDK_LIBRDX_OCRFRONTEND_H
#define VELM_LIBSDK_LIBRDX_OCRFRONTEND_H

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "common/LibRDX.h"
#include "common/LibUTK.h"
#include "platform/Thread.h"
#include "platform/WorkerProcess.h"

namespace velm::rdx {

struct Job {
    std::u16string text;  // the job's JSON
    std::u16string language;
    int32_t paperSizeMode = 1;
    int32_t quality = 80;
    int32_t outputFormat = 1;
    int32_t pdfMode = 1;
    int32_t pdfa = 0;
    std::string outputPath;  // UTF-8
    int32_t type = OCR_JOB_DOCUMENT;
    OCR_CALLBACK callback = nullptr;
    void* user = nullptr;
};

// The longest the worker may stay silent (between two stages of a page, or
// before its result) before the job ends as lost. The environment variable
// VELM_OCR_WORKER_SILENCE_MS, read at start-up, sets another.
constexpr int kWorkerSilenceLimitMs = 180000;
// The longest job text the worker is handed, in UTF-16 units.
constexpr size_t kMaxJobTextUnits = 1024 * 1024;

class OcrFrontEnd {
public:
    OcrFrontEnd() = default;
    ~OcrFrontEnd();
    OcrFrontEnd(const OcrFrontEnd&) = delete;
    OcrFrontEnd& operator=(const OcrFrontEnd&) = delete;

    // Fails with OCR_ERROR_ALREADY_STARTED on a started instance.
    void Startup(UTK_LOG log, std::u16string logFolder);
    // Ends a running job (without its callback) and the instance's start.
    // Does nothing on an instance that is not started.
    void Cleanup() noexcept;

    // Starts a job (see OCR_Document); the output format is the file's.
    void Document(Job job, const std::u16string& outputFile);
    void Text(Job job);
    void Paperwork(const std::u16string& imagePath, int32_t type, OCR_CALLBACK callback, void* user);

private:
    void Start(Job job);
    // Start, for a job whose output is a private file: the file goes when the job does not start.
    void StartWithPrivateFile(Job job);
    void Serve(const Job& job);
    bool SendJob(const Job& job);
    // The worker's result: 0 and the final record's code, or lost.
    bool AwaitResult(const Job& job, int32_t* result);
    void Finish(const Job& job, int32_t error);
    // A new empty file in the private runtime folder, mode 0600.
    std::string PrivateFile(const char* suffix);

    bool started_ = false;
    UTK_LOG log_ = nullptr;
    std::string logFolder_;
    std::string folder_;  // the private runtime folder
    std::string program_;
    std::string engine_;
    int silenceLimitMs_ = kWorkerSilenceLimitMs;
    std::mutex workerLock_;  // the worker, between the job's thread and Cleanup
    platform::WorkerProcess worker_;
    platform::Thread thread_;
    std::atomic<bool> running_{false};
    std::atomic<bool> stopping_{false};
    uint32_t jobs_ = 0;
};

// The output format of a file name's extension (case ignored), 0 for none.
int32_t OutputFormatOfFile(const std::string& path);

}  // namespace velm::rdx

#endif  // VELM_LIBSDK_LIBRDX_OCRFRONTEND_H
