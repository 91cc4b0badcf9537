// The operations every sensor family offers LibTMB, mirroring its exports.
// Each returns a tmb_error code (or, for the Aratek control, the code of a
// call that failed as a call); the export has already checked its handle,
// image format and pointers.
#ifndef VELM_LIBSDK_LIBTMB_BACKENDS_SENSORBACKEND_H
#define VELM_LIBSDK_LIBTMB_BACKENDS_SENSORBACKEND_H

#include <cstdint>

#include "common/LibTMB.h"
#include "common/LibUTK.h"

namespace velm::tmb {

// Room for the image path a job keeps, terminator included.
constexpr size_t kImagePathUnits = 1024;

// What a call that needs a started back-end and an open sensor answers:
// TMB_OK when it may go on.
inline int32_t SensorReady(bool started, bool open)
{
    if (!started)
        return TMB_ERROR_NOT_STARTED;
    return open ? TMB_OK : TMB_ERROR_NOT_OPEN;
}

class SensorBackend {
public:
    virtual ~SensorBackend() = default;

    virtual int32_t Startup(UTK_LOG log) = 0;
    virtual void Cleanup() = 0;
    virtual int32_t Open(TMB_CALLBACK callback, void* user) = 0;
    virtual int32_t Close() = 0;
    virtual int32_t StartFeature(int32_t format, const char16_t* path) = 0;
    virtual int32_t StopFeature() = 0;
    virtual int32_t StartTemplate(int32_t format, const char16_t* path) = 0;
    virtual int32_t StopTemplate() = 0;
    virtual int32_t Verify(const char16_t* first, const char16_t* second, int16_t* score) = 0;
};

}  // namespace velm::tmb

#endif  // VELM_LIBSDK_LIBTMB_BACKENDS_SENSORBACKEND_H
