// The C face of LibTMB: argument checks and the catch-all; the work is in
// FingerprintSensor.
#include "common/LibTMB.h"

#include "Errors.h"
#include "FingerprintSensor.h"

using namespace velm;
using tmb::kCodes;

extern "C" {

TMB_API void* TMB_Create(void)
{
    return exports::NewInstance<tmb::FingerprintSensor>();
}

TMB_API int32_t TMB_Cleanup(void* handle)
{
    return exports::GuardedInstance<tmb::FingerprintSensor>(handle, kCodes,
                                                            [](tmb::FingerprintSensor& sensor) { sensor.Cleanup(); });
}

TMB_API int32_t TMB_Delete(void* handle)
{
    return exports::DeleteInstance<tmb::FingerprintSensor>(handle, kCodes);
}

TMB_API const char16_t* TMB_GetErrorStr(int32_t code)
{
    return tmb::ErrorText(code);
}

}  // extern "C"
