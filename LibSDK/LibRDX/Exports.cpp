// The C face of LibRDX (prefix OCR_): argument checks and the catch-all;
// the work is in OcrFrontEnd.
#include "common/LibRDX.h"

#include "Errors.h"
#include "OcrFrontEnd.h"

using namespace velm;
using rdx::kCodes;

extern "C" {

OCR_API void* OCR_Create(void)
{
    return exports::NewInstance<rdx::OcrFrontEnd>();
}

OCR_API int32_t OCR_Startup(void* instance, UTK_LOG log, const char16_t* logFolder)
{
    return exports::GuardedInstance<rdx::OcrFrontEnd>(instance, kCodes, [&](rdx::OcrFrontEnd& ocr) {
        exports::FailUnless(logFolder != nullptr, OCR_ERROR_INVALID_ARGUMENT);
        ocr.Startup(log, logFolder);
    });
}

OCR_API int32_t OCR_Cleanup(void* instance)
{
    return exports::GuardedInstance<rdx::OcrFrontEnd>(instance, kCodes, [](rdx::OcrFrontEnd& ocr) { ocr.Cleanup(); });
}

OCR_API int32_t OCR_Delete(void* instance)
{
    return exports::DeleteInstance<rdx::OcrFrontEnd>(instance, kCodes);
}

OCR_API const char16_t* OCR_GetErrorStr(int32_t code)
{
    return rdx::ErrorText(code);
}

}  // extern "C"
