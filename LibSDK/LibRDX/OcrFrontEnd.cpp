/*
 * Runs OCR jobs in a worker process of their own and reports back through each job's callback.
 * Document, Text and Paperwork check their input and fill a Job, then Start launches the worker
 * and a job thread runs Serve. Serve sends a request record and the job text, passes progress
 * messages on, stops the worker and calls Finish. running_ keeps one job at a time, and stopping_
 * lets Cleanup end a job without a callback. workerLock_ guards the worker between the job thread
 * and Cleanup.
 */
#include "OcrFrontEnd.h"

#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

#include "Errors.h"
#include "Paperwork.h"
#include "common/LogSafe.h"
#include "common/ScribeLink.h"
#include "common/UtkText.h"
#include "platform/ModulePath.h"
#include "platform/RuntimeDir.h"
#include "platform/SeqPacket.h"

namespace velm::rdx {
namespace {

constexpr char kWorkerProgram[] = "VelmScribe12";
constexpr char kWorkerLog[] = "VelmScribe12.log";
// The engine, in a folder of its own beside the worker.
constexpr char kEngineLibrary[] = "OcrEngine/libOcrEngine.so";
constexpr char16_t kPaperworkLanguage[] = u"ChinesePRC,English";
// How long a started worker may take to connect.
constexpr int kConnectTimeoutMs = 10000;
// The most text a text or paperwork job hands back.
constexpr std::streamsize kMaxResultBytes = 16 * 1024 * 1024;

const struct {
    const char* extension;
    int32_t format;
} kFormats[] = {{".txt", 1}, {".rtf", 2}, {".pdf", 3}, {".xls", 4}, {".docx", 6}, {".xlsx", 7}};

void CopyField(char16_t* field, size_t units, const std::u16string& text)
{
    // Keeps at most units - 1 units and always terminates: with units 4, "abcdef" is stored as
    // "abc" and a zero.
    const size_t count = std::min(text.size(), units - 1);
    std::memcpy(field, text.data(), count * sizeof(char16_t));
    field[count] = 0;
}

std::string ReadResultFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // One read of at most kMaxResultBytes, so longer output is cut there. A missing file reads
    // nothing, and gcount then gives an empty string.
    std::string text(static_cast<size_t>(kMaxResultBytes), '\0');
    in.read(text.data(), kMaxResultBytes);
    text.resize(static_cast<size_t>(std::max<std::streamsize>(in.gcount(), 0)));
    while (!text.empty() && (text.back() == '\n' || text.back() == '\f' || text.back() == ' '))
        text.pop_back();
    return text;
}

// A job text naming one image. The worker reads the text with every
// backslash turned into a slash, so a path can carry no JSON escape: one
// with a quote or a control character is refused.
std::u16string OneImageJob(const std::u16string& path)
{
    for (char16_t unit : path)
        exports::FailUnless(unit >= 0x20 && unit != u'"', OCR_ERROR_INVALID_ARGUMENT);
    // For /tmp/a.jpg this gives {"images": [ {"file": "/tmp/a.jpg"} ] }.
    return u"{\"images\": [ {\"file\": \"" + path + u"\"} ] }";
}

}  // namespace

int32_t OutputFormatOfFile(const std::string& path)
{
    // The extension runs from the last dot, so "/x/out.PDF" gives 3. For "/a.b/c" a slash follows
    // that dot, so the name has no extension and the result is 0.
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || path.find('/', dot) != std::string::npos)
        return 0;
    for (const auto& entry : kFormats)
        if (strcasecmp(path.c_str() + dot, entry.extension) == 0)
            return entry.format;
    return 0;
}

OcrFrontEnd::~OcrFrontEnd()
{
    Cleanup();
}

void OcrFrontEnd::Startup(UTK_LOG log, std::u16string logFolder)
{
    exports::FailUnless(!started_, OCR_ERROR_ALREADY_STARTED);
    std::string reason;
    folder_ = platform::PrivateRuntimeDir(&reason);
    if (folder_.empty()) {
        UTK_Log_Print(log, u"OCR::Startup::PrivateRuntimeDir() error: %hs", LogSafe(reason).c_str());
        exports::Fail(OCR_ERROR_EXCEPTION);
    }
    // The folder is found from the file holding OCR_Startup, so the worker and engine are looked
    // up beside this library whatever the current directory.
    const std::string here = platform::DirectoryOf(platform::ModulePathOf(reinterpret_cast<const void*>(&OCR_Startup)));
    program_ = here + "/" + kWorkerProgram;
    engine_ = here + "/" + kEngineLibrary;
    logFolder_ = Utf8Of(logFolder.c_str());
    silenceLimitMs_ = kWorkerSilenceLimitMs;
    // The variable can only shorten the limit. For example "5000" gives 5000 ms, while 0, a
    // negative number, text that is not a number (strtol gives 0) or anything above
    // kWorkerSilenceLimitMs leaves the default.
    if (const char* limit = std::getenv("VELM_OCR_WORKER_SILENCE_MS"); limit != nullptr) {
        const long value = std::strtol(limit, nullptr, 10);
        if (value > 0 && value <= kWorkerSilenceLimitMs)
            silenceLimitMs_ = static_cast<int>(value);
    }
    log_ = log;
    started_ = true;
}

void OcrFrontEnd::Cleanup() noexcept
{
    // stopping_ is set first, so the job thread makes no callback once the killed worker's
    // connection fails. The lock is released before Join because Serve takes workerLock_ to stop
    // the worker, and holding it across Join would leave both threads waiting.
    stopping_ = true;
    {
        std::lock_guard<std::mutex> hold(workerLock_);
        worker_.Kill();
    }
    // From inside a callback Cleanup runs on the job thread itself, which cannot join itself.
    if (!thread_.IsCurrent())
        thread_.Join();
    {
        std::lock_guard<std::mutex> hold(workerLock_);
        worker_.Stop();
    }
    running_ = false;
    started_ = false;
    log_ = nullptr;
}

std::string OcrFrontEnd::PrivateFile(const char* suffix)
{
    // Made here, readable by this user only, for the worker to fill: the
    // text of a card or an invoice is personal.
    const std::string path = folder_ + "/velm_ocr_" + std::to_string(getpid()) + "_" + std::to_string(++jobs_) + suffix;
    const int fd = platform::CreatePrivateFile(path);
    exports::FailUnless(fd >= 0, OCR_ERROR_FILE_WRITE);
    close(fd);
    return path;
}

void OcrFrontEnd::Document(Job job, const std::u16string& outputFile)
{
    exports::FailUnless(started_, OCR_ERROR_NOT_STARTED);
    job.outputPath = Utf8Of(outputFile.c_str());
    job.outputFormat = OutputFormatOfFile(job.outputPath);
    exports::FailUnless(job.outputFormat != 0, OCR_ERROR_OUTPUT_FORMAT);
    // The request's path field holds fewer than kPathUnits units plus a terminator, and CopyField
    // would silently cut a longer name.
    exports::FailUnless(outputFile.size() < scribe::kPathUnits, OCR_ERROR_INVALID_ARGUMENT);
    job.type = OCR_JOB_DOCUMENT;
    Start(std::move(job));
}

void OcrFrontEnd::Text(Job job)
{
    exports::FailUnless(started_, OCR_ERROR_NOT_STARTED);
    job.type = OCR_JOB_TEXT;
    job.outputFormat = 1;
    job.outputPath = PrivateFile(".txt");
    StartWithPrivateFile(std::move(job));
}

void OcrFrontEnd::Paperwork(const std::u16string& imagePath, int32_t type, OCR_CALLBACK callback, void* user)
{
    exports::FailUnless(started_, OCR_ERROR_NOT_STARTED);
    // Only types from the ID card to the VAT invoice are accepted, and every such job runs with
    // the fixed language.
    exports::FailUnless(type >= OCR_JOB_ID_CARD && type <= OCR_JOB_VAT_INVOICE, OCR_ERROR_INVALID_ARGUMENT);
    Job job;
    job.text = OneImageJob(imagePath);
    job.language = kPaperworkLanguage;
    job.type = type;
    job.outputFormat = 1;
    job.outputPath = PrivateFile(".txt");
    job.callback = callback;
    job.user = user;
    StartWithPrivateFile(std::move(job));
}

void OcrFrontEnd::StartWithPrivateFile(Job job)
{
    // Copied before the move, because job is gone once Start has it.
    const std::string file = job.outputPath;
    try {
        Start(std::move(job));
    } catch (...) {
        // Any failure to start, busy included, removes the empty file before the code is rethrown
        // to the guard.
        unlink(file.c_str());
        throw;
    }
}

void OcrFrontEnd::Start(Job job)
{
    // A null callback is refused here, so Serve and Finish call it without a check.
    exports::FailUnless(job.callback != nullptr && !job.text.empty() && job.text.size() <= kMaxJobTextUnits &&
                            job.language.size() < scribe::kPathUnits,
                        OCR_ERROR_INVALID_ARGUMENT);
    // Running on the job thread means a callback is starting a new job; Join below would then wait
    // on itself.
    exports::FailUnless(!running_ && !thread_.IsCurrent(), OCR_ERROR_BUSY);
    // Finish clears running_ before its callback, so the previous job's thread may still be
    // returning and must be joined first.
    thread_.Join();
    std::lock_guard<std::mutex> hold(workerLock_);
    worker_.Stop();
    // Reset only here, so after Cleanup no callback is made until a new job starts.
    stopping_ = false;
    std::string reason;
    const std::string socketPath = folder_ + "/" + scribe::kSocketName;
    if (!worker_.Start(program_, {logFolder_ + "/" + kWorkerLog}, socketPath, kConnectTimeoutMs, &reason)) {
        UTK_Log_Print(log_, u"OCR::Start::CreateProcess() error: %hs", LogSafe(reason).c_str());
        exports::Fail(OCR_ERROR_WORKER_START);
    }
    running_ = true;
    // The thread owns its own copy of the job, since Serve runs after this call has returned.
    const int started = thread_.Start([this, job = std::move(job)]() { Serve(job); });
    // When the thread cannot start, the worker is stopped so that no process is left without a
    // server.
    if (started != 0) {
        running_ = false;
        worker_.Stop();
        UTK_Log_Print(log_, u"OCR::Start::CreateThread() error: %d", started);
        exports::Fail(OCR_ERROR_EXCEPTION);
    }
}

bool OcrFrontEnd::SendJob(const Job& job)
{
    auto request = std::make_unique<scribe::ScribeRequest>();
    // Zeroing sends unused fields and padding as zeros.
    std::memset(request.get(), 0, sizeof *request);
    CopyField(request->engine, scribe::kPathUnits, Utf16Of(engine_));
    CopyField(request->language, scribe::kPathUnits, job.language);
    request->paperSizeMode = job.paperSizeMode;
    request->quality = job.quality;
    request->outputFormat = job.outputFormat;
    request->pdfExportMode = job.pdfMode;
    request->pdfaCompliance = job.pdfa;
    CopyField(request->outputPath, scribe::kPathUnits, Utf16Of(job.outputPath));
    // Counts the terminating zero: a 40-unit text sends 82 bytes. The text is capped at
    // kMaxJobTextUnits, so the size fits in 32 bits.
    const size_t bodyBytes = (job.text.size() + 1) * sizeof(char16_t);
    request->bodyBytes = static_cast<uint32_t>(bodyBytes);
    const int fd = worker_.Connection();
    return platform::SendPacket(fd, request.get(), sizeof *request) &&
           platform::SendPacket(fd, job.text.c_str(), bodyBytes);
}

bool OcrFrontEnd::AwaitResult(const Job& job, int32_t* result)
{
    auto message = std::make_unique<scribe::ScribeMessage>();
    const int fd = worker_.Connection();
    for (;;) {
        size_t size = 0;
        // The timeout applies to each message, so every progress message restarts the silence
        // limit. A timeout, a closed connection or a packet of the wrong size all count as lost.
        if (platform::ReceivePacket(fd, message.get(), sizeof *message, &size, silenceLimitMs_) !=
                platform::PacketResult::kPacket ||
            size != sizeof *message)
            return false;
        if (message->kind == scribe::kKindFinal) {
            *result = message->result;
            return true;
        }
        // Stage messages go to the callback with result 0 and stop once stopping_ is set; other
        // kinds are skipped.
        if (message->kind >= scribe::kKindPrepared && message->kind < scribe::kKindFinal && !stopping_)
            job.callback(0, message->kind, message->progress, job.type, nullptr, job.user);
    }
}

void OcrFrontEnd::Serve(const Job& job)
{
    // Starts as lost, so a failed send or wait ends with OCR_ERROR_WORKER_LOST.
    int32_t result = OCR_ERROR_WORKER_LOST;
    const bool answered = SendJob(job) && AwaitResult(job, &result);
    {
        // The worker has written its final message and ends; one that has
        // not is lost and ends now.
        std::lock_guard<std::mutex> hold(workerLock_);
        worker_.Stop();
    }
    // On Cleanup there is no callback; the private result file goes, but a document's file is left
    // where the caller asked.
    if (stopping_) {
        if (job.type != OCR_JOB_DOCUMENT)
            unlink(job.outputPath.c_str());
        running_ = false;
        return;
    }
    if (!answered) {
        UTK_Log_Print(log_, u"OCR::Job, the OCR worker ended without a result");
        result = OCR_ERROR_WORKER_LOST;
    }
    Finish(job, result);
}

void OcrFrontEnd::Finish(const Job& job, int32_t error)
{
    std::u16string text;
    if (job.type == OCR_JOB_DOCUMENT) {
        text = Utf16Of(job.outputPath);
    } else {
        // The result file is read only on success and removed in either case.
        if (error == OCR_OK) {
            const std::string recognised = ReadResultFile(job.outputPath);
            text = Utf16Of(job.type == OCR_JOB_TEXT ? recognised : PaperworkFields(job.type, recognised));
        }
        unlink(job.outputPath.c_str());
    }
    if (error != OCR_OK)
        UTK_Log_Print(log_, u"OCR::Job, type %d error: %d", static_cast<int>(job.type), static_cast<int>(error));
    // The next job may start as soon as the caller has heard of this one.
    running_ = false;
    // text is local, so the pointer the callback gets is valid only during the call, and it is
    // null on failure.
    job.callback(error, scribe::kKindFinal, 0, job.type, error == OCR_OK ? text.c_str() : nullptr, job.user);
}

}  // namespace velm::rdx
