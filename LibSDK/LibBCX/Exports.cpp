// The C face of LibBCX: argument checks and the catch-all; the work is in
// BarcodeReader.
#include "common/LibBCX.h"

#include "BarcodeReader.h"
#include "Errors.h"

using namespace velm;
using bcx::kCodes;

extern "C" {

BCX_API void *BCX_Create(void) { return exports::NewInstance<bcx::BarcodeReader>(); }

BCX_API int32_t BCX_Cleanup(void *instance)
{
    return exports::GuardedInstance<bcx::BarcodeReader>(instance, kCodes,
                                                        [](bcx::BarcodeReader &reader) { reader.Cleanup(); });
}

BCX_API int32_t BCX_Delete(void *instance) { return exports::DeleteInstance<bcx::BarcodeReader>(instance, kCodes); }

BCX_API const char16_t *BCX_GetErrorStr(int32_t code) { return bcx::ErrorText(code); }

} // extern "C"
