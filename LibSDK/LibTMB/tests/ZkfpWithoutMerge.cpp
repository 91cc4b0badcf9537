// A ZKT library short of ZKFPM_DBMerge, for the start that must refuse it.
#include "zkfp/zkfp.h"

extern "C" {
// Each function ignores its arguments and returns a fixed value: 0, or null for the ones that
// return a handle.
ZKFP_API int32_t ZKFPM_Init(void)
{
    return 0;
}
ZKFP_API int32_t ZKFPM_Terminate(void)
{
    return 0;
}
ZKFP_API void* ZKFPM_OpenDevice(int32_t)
{
    return nullptr;
}
ZKFP_API int32_t ZKFPM_CloseDevice(void*)
{
    return 0;
}
ZKFP_API int32_t ZKFPM_SetParameters(void*, int32_t, const uint8_t*, uint32_t)
{
    return 0;
}
ZKFP_API int32_t ZKFPM_GetParameters(void*, int32_t, uint8_t*, uint32_t*)
{
    return 0;
}
ZKFP_API int32_t ZKFPM_AcquireFingerprint(void*, uint8_t*, uint32_t, uint8_t*, uint32_t*)
{
    // This is the one entry point with a nonzero result: capture always fails with -8 and writes
    // nothing to its buffers.
    return -8;
}
ZKFP_API void* ZKFPM_DBInit(void)
{
    return nullptr;
}
ZKFP_API int32_t ZKFPM_DBFree(void*)
{
    return 0;
}
ZKFP_API int32_t ZKFPM_DBMatch(void*, const uint8_t*, uint32_t, const uint8_t*, uint32_t)
{
    return 0;
}
}
