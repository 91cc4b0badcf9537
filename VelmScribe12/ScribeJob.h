// One OCR job on the engine: start it from its library, recognise the job's
// images in its language and export one document. Every step that fails
// logs its line and gives its result code (JobTables.h).
#ifndef VELM_VELMSCRIBE12_SCRIBEJOB_H
#define VELM_VELMSCRIBE12_SCRIBEJOB_H

#include <cstdint>
#include <functional>
#include <string>

#include "common/LibUTK.h"
#include "common/OcrEngine.h"
#include "platform/DynamicLibrary.h"

namespace velm::scribe {

struct JobRequest {
    std::u16string engine;    // the engine library's path
    std::u16string language;  // "ChinesePRC,English"
    int32_t paperSizeMode = 0;
    int32_t quality = 0;
    int32_t outputFormat = 0;
    int32_t pdfExportMode = 0;
    int32_t pdfaCompliance = 0;
    std::u16string outputPath;
    std::u16string body;  // the job's JSON text
};

// Sends one progress message (kind, counter); it does not return when the
// message cannot be sent.
using ProgressWriter = std::function<void(int32_t kind, int32_t counter)>;

class ScribeJob {
public:
    ScribeJob(UTK_LOG log, ProgressWriter progress) : log_(log), progress_(std::move(progress)) {}
    ~ScribeJob();
    ScribeJob(const ScribeJob&) = delete;
    ScribeJob& operator=(const ScribeJob&) = delete;

    // Loads and starts the engine: 0 or the result code.
    int32_t StartEngine(const std::u16string& enginePath);
    // Uses an engine already made (its owner releases it) instead of one
    // started from its library.
    void UseEngine(ocr_engine::Engine* engine) { borrowed_ = engine; }
    // Runs the job on the started engine: 0 or the result code.
    int32_t Run(const JobRequest& request);

private:
    class Sink;
    int32_t Prepare(const JobRequest& request, const char* profile);
    int32_t LoadImages(const std::string& json);
    int32_t Export(const JobRequest& request);

    UTK_LOG log_;
    ProgressWriter progress_;
    platform::DynamicLibrary library_;
    ocr_engine::Engine* engine_ = nullptr;
    ocr_engine::Engine* borrowed_ = nullptr;
    ocr_engine::Document* document_ = nullptr;
};

}  // namespace velm::scribe

#endif  // VELM_VELMSCRIBE12_SCRIBEJOB_H
