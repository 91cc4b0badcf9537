// The C face of LibFCX: argument checks and the catch-all; the work is in
// FaceMatcher.
#include "common/LibFCX.h"

#include "Errors.h"
#include "FaceMatcher.h"

using namespace velm;
using fcx::kCodes;

extern "C" {

FCX_API void* FCX_Create(void)
{
    return exports::NewInstance<fcx::FaceMatcher>();
}

FCX_API int32_t FCX_Cleanup(void* handle)
{
    return exports::GuardedInstance<fcx::FaceMatcher>(handle, kCodes, [](fcx::FaceMatcher& faces) { faces.Cleanup(); });
}

FCX_API int32_t FCX_Delete(void* handle)
{
    return exports::DeleteInstance<fcx::FaceMatcher>(handle, kCodes);
}

FCX_API const char16_t* FCX_GetErrorStr(int32_t code)
{
    return fcx::ErrorText(code);
}

}  // extern "C"
