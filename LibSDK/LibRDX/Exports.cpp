// The C face of LibRDX (prefix OCR_): argument checks and the catch-all;
// the work is in OcrFrontEnd.
#include "common/LibRDX.h"

#include "Errors.h"
#include "OcrFrontEnd.h"

using namespace velm;
using rdx::kCodes;

extern "C" {

// Only builds the object; it is not started, and every job call fails with OCR_ERROR_NOT_STARTED
// until OCR_Startup succeeds.
OCR_API void* OCR_Create(void)
{
    return exports::NewInstance<rdx::OcrFrontEnd>();
}

OCR_API int32_t OCR_Startup(void* instance, UTK_LOG log, const char16_t* logFolder)
{
    // GuardedInstance runs the lambda on the instance and turns the code thrown by FailUnless or
    // Fail into the return value; kCodes supplies LibRDX's codes for an exception, an invalid
    // handle and out of memory.
    return exports::GuardedInstance<rdx::OcrFrontEnd>(instance, kCodes, [&](rdx::OcrFrontEnd& ocr) {
        // Only the folder is checked here; log is stored by Startup as it is.
        exports::FailUnless(logFolder != nullptr, OCR_ERROR_INVALID_ARGUMENT);
        ocr.Startup(log, logFolder);
    });
}

OCR_API int32_t OCR_Document(void* instance, const char16_t* jobText, const char16_t* language, int32_t paperSizeMode,
                             int32_t quality, int32_t pdfMode, int32_t pdfa, const char16_t* outputFile,
                             OCR_CALLBACK callback, void* user)
{
    // The numeric settings pass through unchecked, and a null callback is refused later by
    // OcrFrontEnd::Start.
    return exports::GuardedInstance<rdx::OcrFrontEnd>(instance, kCodes, [&](rdx::OcrFrontEnd& ocr) {
        exports::FailUnless(jobText != nullptr && language != nullptr && outputFile != nullptr,
                            OCR_ERROR_INVALID_ARGUMENT);
        rdx::Job job;
        job.text = jobText;
        job.language = language;
        job.paperSizeMode = paperSizeMode;
        job.quality = quality;
        job.pdfMode = pdfMode;
        job.pdfa = pdfa;
        job.callback = callback;
        job.user = user;
        ocr.Document(std::move(job), outputFile);
    });
}

OCR_API int32_t OCR_Text(void* instance, const char16_t* jobText, const char16_t* language, OCR_CALLBACK callback,
                         void* user)
{
    return exports::GuardedInstance<rdx::OcrFrontEnd>(instance, kCodes, [&](rdx::OcrFrontEnd& ocr) {
        // There is no output file here: Text makes a private file for the worker's result.
        exports::FailUnless(jobText != nullptr && language != nullptr, OCR_ERROR_INVALID_ARGUMENT);
        rdx::Job job;
        job.text = jobText;
        job.language = language;
        job.callback = callback;
        job.user = user;
        ocr.Text(std::move(job));
    });
}

OCR_API int32_t OCR_Paperwork(void* instance, const char16_t* imagePath, int32_t type, OCR_CALLBACK callback,
                              void* user)
{
    return exports::GuardedInstance<rdx::OcrFrontEnd>(instance, kCodes, [&](rdx::OcrFrontEnd& ocr) {
        // An empty path is refused as well as a null one, because the job text built from it must
        // name an image.
        exports::FailUnless(imagePath != nullptr && *imagePath != 0, OCR_ERROR_INVALID_ARGUMENT);
        ocr.Paperwork(imagePath, type, callback, user);
    });
}

OCR_API int32_t OCR_Cleanup(void* instance)
{
    // Cleanup is noexcept, so the guard here can only fail on the handle itself.
    return exports::GuardedInstance<rdx::OcrFrontEnd>(instance, kCodes, [](rdx::OcrFrontEnd& ocr) { ocr.Cleanup(); });
}

OCR_API int32_t OCR_Delete(void* instance)
{
    // The destructor runs Cleanup, so deleting an instance with a running job ends that job
    // without its callback.
    return exports::DeleteInstance<rdx::OcrFrontEnd>(instance, kCodes);
}

OCR_API const char16_t* OCR_GetErrorStr(int32_t code)
{
    return rdx::ErrorText(code);
}

}  // extern "C"
