// The C face of LibTMB: argument checks and the catch-all; the work is in
// FingerprintSensor and its back-ends.
#include "common/LibTMB.h"

#include "Errors.h"
#include "FingerprintImage.h"
#include "FingerprintSensor.h"

using namespace velm;
using tmb::FingerprintSensor;
using tmb::kCodes;

extern "C" {

// The new handle is a FingerprintSensor with no back-end chosen yet, so each device and job call
// answers TMB_ERROR_NOT_STARTED until TMB_Startup runs.
TMB_API void* TMB_Create(void)
{
    return exports::NewInstance<FingerprintSensor>();
}

TMB_API int32_t TMB_Startup(void* handle, int32_t backend, void* log)
{
    // kCodes gives the guard the codes it reports for what is not the sensor's own failure, such
    // as a bad handle or an exception that escaped.
    return exports::GuardedInstance<FingerprintSensor>(
        handle, kCodes, [&](FingerprintSensor& sensor) { return sensor.Startup(backend, log); });
}

TMB_API int32_t TMB_Cleanup(void* handle)
{
    // Cleanup has no result of its own, so this lambda returns nothing.
    return exports::GuardedInstance<FingerprintSensor>(handle, kCodes,
                                                       [](FingerprintSensor& sensor) { sensor.Cleanup(); });
}

TMB_API int32_t TMB_Delete(void* handle)
{
    return exports::DeleteInstance<FingerprintSensor>(handle, kCodes);
}

TMB_API int32_t TMB_OpenDevice(void* handle, TMB_CALLBACK callback, void* user)
{
    return exports::GuardedInstance<FingerprintSensor>(handle, kCodes, [&](FingerprintSensor& sensor) {
        // The callback is checked here because CAratek stores it and then calls it from its events
        // without checking it again.
        return callback == nullptr ? TMB_ERROR_NULL_POINTER : sensor.Open(callback, user);
    });
}

TMB_API int32_t TMB_CloseDevice(void* handle)
{
    return exports::GuardedInstance<FingerprintSensor>(handle, kCodes,
                                                       [](FingerprintSensor& sensor) { return sensor.Close(); });
}

TMB_API int32_t TMB_StartFeature(void* handle, int32_t format, const char16_t* path)
{
    return exports::GuardedInstance<FingerprintSensor>(handle, kCodes, [&](FingerprintSensor& sensor) {
        // The format is checked before the sensor sees it; the path is passed on as given.
        return tmb::IsImageFormat(format) ? sensor.StartFeature(format, path) : TMB_ERROR_IMAGE_FORMAT;
    });
}

TMB_API int32_t TMB_StopFeature(void* handle)
{
    return exports::GuardedInstance<FingerprintSensor>(handle, kCodes,
                                                       [](FingerprintSensor& sensor) { return sensor.StopFeature(); });
}

TMB_API int32_t TMB_StartTemplate(void* handle, int32_t format, const char16_t* path)
{
    return exports::GuardedInstance<FingerprintSensor>(handle, kCodes, [&](FingerprintSensor& sensor) {
        return tmb::IsImageFormat(format) ? sensor.StartTemplate(format, path) : TMB_ERROR_IMAGE_FORMAT;
    });
}

TMB_API int32_t TMB_StopTemplate(void* handle)
{
    return exports::GuardedInstance<FingerprintSensor>(handle, kCodes,
                                                       [](FingerprintSensor& sensor) { return sensor.StopTemplate(); });
}

TMB_API int32_t TMB_VerifyFeature(void* handle, const char16_t* first, const char16_t* second, int16_t* score)
{
    return exports::GuardedInstance<FingerprintSensor>(handle, kCodes, [&](FingerprintSensor& sensor) {
        // All three pointers are required. The cast gives both returns of the lambda one type,
        // which its deduced return type needs.
        if (first == nullptr || second == nullptr || score == nullptr)
            return static_cast<int32_t>(TMB_ERROR_NULL_POINTER);
        return sensor.Verify(first, second, score);
    });
}

TMB_API const char16_t* TMB_GetErrorStr(int32_t code)
{
    // Needs no handle and is not guarded: ErrorText is noexcept and only reads a constant table.
    return tmb::ErrorText(code);
}

}  // extern "C"
