/*
 * Turns a submitted job into one callback. MakeJob checks the caller's record and copies its bytes
 * and watermark list. The worker calls Job::Run, which runs RunJob and hands the outcome to
 * Deliver; Job::Cancel delivers PRX_ERROR_CANCELLED instead. Run decodes the frame, processes it
 * into pages and notes any barcode, then draws the watermarks on each page and writes it through
 * OutputWriter, collecting each output name. RunJob catches every failure, maps it to a code the
 * callback allows, and removes files already written except for Base64 JPEG output.
 */
#include "Dib.h"
#include "Errors.h"
#include "FileOutput.h"
#include "Job.h"
#include "JpegFrame.h"
#include "JobSteps.h"
#include "OutputWriter.h"
#include "common/LibUTK.h"

namespace velm::prx {
namespace {

// Codes the callback may carry; anything unexpected counts as a failure to
// process the image.
int32_t CallbackCode(int32_t code)
{
    switch (code) {
    case PRX_OK:
    case PRX_ERROR_OUT_OF_MEMORY:
    case PRX_ERROR_PROCESSING:
    case PRX_ERROR_ENCODE:
    case PRX_ERROR_FILE_WRITE:
        return code;
    default:
        return PRX_ERROR_PROCESSING;
    }
}

std::u16string Utf16(const std::string& utf8)
{
    // UTK's buffer is freed once its text has been copied into the u16string; a null result counts
    // as out of memory.
    const std::unique_ptr<char16_t, void (*)(void*)> text(UTK_UTF8_To_UNICODE(utf8.c_str()), UTK_Free);
    exports::FailUnless(text != nullptr, PRX_ERROR_OUT_OF_MEMORY);
    return std::u16string(text.get());
}

void DrawWatermarks(void* list, cv::Mat& page)
{
    if (list == nullptr)
        return;
    PaddedDib dib(page);
    exports::FailUnless(GFX_Text_Draw(list, page.cols, page.rows, dib.Data()) == 0, PRX_ERROR_PROCESSING);
    // If PaddedDib drew on a copy rather than the page itself, the drawn pixels are copied back so
    // that the written page carries the watermarks.
    if (dib.pixels.data != page.data)
        dib.pixels.copyTo(page);
}

void Run(const ImageKit& kit, const Job& job, JobOutcome& outcome)
{
    JpegFrame frame(kit, job.jpeg);
    ProcessedPages processed = ProcessImage(frame, job.record);
    if (processed.barcode) {
        outcome.barcodeType = BarcodeTypeCode(processed.barcode->type);
        outcome.barcodeText = Utf16(processed.barcode->text);
    }
    const OutputWriter writer(kit, job.record, processed.bilevel);
    for (size_t i = 0; i < processed.pages.size(); ++i) {
        DrawWatermarks(job.watermarks.get(), processed.pages[i]);
        // Each output is recorded as soon as it is written, so when a later page fails, RunJob can
        // still remove the earlier ones.
        outcome.outputs.push_back(writer.Write(processed.pages[i], processed.dpis[i], i));
    }
}

}  // namespace

std::unique_ptr<Job> MakeJob(const prx_job& record, const uint8_t* jpeg, uint32_t length, const uint8_t* secondJpeg,
                             uint32_t secondLength, PRX_PROCESS_CALLBACK callback, void* user)
{
    // secondJpeg may be null only when secondLength is 0.
    exports::FailUnless(jpeg != nullptr && length > 0 && callback != nullptr, PRX_ERROR_INVALID_ARGUMENT);
    exports::FailUnless(secondLength == 0 || secondJpeg != nullptr, PRX_ERROR_INVALID_ARGUMENT);
    exports::FailUnless(JobIsValid(record), PRX_ERROR_INVALID_ARGUMENT);
    auto job = std::make_unique<Job>();
    job->record = record;
    job->jpeg.assign(jpeg, jpeg + length);
    if (secondLength > 0)
        job->secondJpeg.assign(secondJpeg, secondJpeg + secondLength);
    if (void* list = PRX_Job_Watermarks(&record)) {
        // The list is cloned so that the job no longer depends on the caller's list after
        // PRX_Process returns.
        job->watermarks.reset(GFX_Text_Clone(list));
        exports::FailUnless(job->watermarks != nullptr, PRX_ERROR_OUT_OF_MEMORY);
    }
    job->callback = callback;
    job->user = user;
    return job;
}

JobOutcome RunJob(const ImageKit& kit, const Job& job) noexcept
{
    JobOutcome outcome;
    outcome.result = CallbackCode(exports::GuardedCode(kCodes, [&] { Run(kit, job, outcome); }));
    // On failure, any barcode and the output names are dropped, so the callback reports the code
    // with no outputs. With PRX_FORMAT_BASE64_JPEG, no files are removed.
    if (outcome.result != PRX_OK) {
        if (job.record.format != PRX_FORMAT_BASE64_JPEG)
            RemoveFiles(outcome.outputs);
        outcome = JobOutcome{outcome.result, 0, {}, {}};
    }
    return outcome;
}

void Job::Run(const ImageKit& kit) noexcept
{
    Deliver(*this, RunJob(kit, *this));
}

void Job::Cancel() noexcept
{
    JobOutcome cancelled;
    cancelled.result = PRX_ERROR_CANCELLED;
    Deliver(*this, cancelled);
}

void Deliver(const Job& job, const JobOutcome& outcome) noexcept
{
    const char16_t* outputs[PRX_MAX_OUTPUTS];
    for (size_t i = 0; i < PRX_MAX_OUTPUTS; ++i)
        outputs[i] = i < outcome.outputs.size() ? outcome.outputs[i].c_str() : u"";
    try {
        job.callback(outcome.result, static_cast<int32_t>(outcome.outputs.size()), job.record.format,
                     outcome.barcodeType, outcome.barcodeText.c_str(), outputs, job.user);
    } catch (...) {
        // A callback that throws must not take the worker down with it.
    }
}

}  // namespace velm::prx
