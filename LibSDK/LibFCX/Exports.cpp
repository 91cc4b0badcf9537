// The C face of LibFCX: argument checks and the catch-all; the work is in
// FaceMatcher.
#include "common/LibFCX.h"

#include "Errors.h"
#include "FaceMatcher.h"

using namespace velm;
using fcx::kCodes;

namespace {

// Checks the pointer before the sizes, so a null image with a zero size reports the null-pointer
// code.
int32_t ImageArguments(int32_t width, int32_t height, const void* image)
{
    if (image == nullptr)
        return FCX_ERROR_NULL_POINTER;
    if (width <= 0 || height <= 0)
        return FCX_ERROR_SIZE;
    return FCX_OK;
}

}  // namespace

extern "C" {

// The new handle is closed: frames are ignored and a landmark call fails until FCX_Startup
// succeeds.
FCX_API void* FCX_Create(void)
{
    return exports::NewInstance<fcx::FaceMatcher>();
}

FCX_API int32_t FCX_Startup(void* handle, int32_t type, int32_t width, int32_t height, const uint8_t* reference,
                            FCX_CALLBACK callback, void* user)
{
    // The checks run in a fixed order: type, then callback, then, for comparison only, the
    // reference image. Liveness accepts zero sizes and a null reference.
    return exports::GuardedInstance<fcx::FaceMatcher>(handle, kCodes, [&](fcx::FaceMatcher& faces) -> int32_t {
        if (type != FCX_TYPE_COMPARE && type != FCX_TYPE_LIVENESS)
            return FCX_ERROR_DETECT_TYPE;
        if (callback == nullptr)
            return FCX_ERROR_NULL_POINTER;
        if (type == FCX_TYPE_COMPARE) {
            if (const int32_t error = ImageArguments(width, height, reference); error != FCX_OK)
                return error;
        }
        // Startup can still fail inside, for example when the SDK cannot be loaded. The test
        // expects that failure's code as the result, which is not FCX_OK.
        faces.Startup(type, width, height, reference, callback, user);
        return FCX_OK;
    });
}

FCX_API int32_t FCX_Cleanup(void* handle)
{
    return exports::GuardedInstance<fcx::FaceMatcher>(handle, kCodes, [](fcx::FaceMatcher& faces) { faces.Cleanup(); });
}

FCX_API int32_t FCX_Delete(void* handle)
{
    // Deleting a running handle cleans it up first, through the destructor.
    return exports::DeleteInstance<fcx::FaceMatcher>(handle, kCodes);
}

FCX_API int32_t FCX_Detect(void* handle, int32_t width, int32_t height, const uint8_t* image)
{
    return exports::GuardedInstance<fcx::FaceMatcher>(handle, kCodes, [&](fcx::FaceMatcher& faces) -> int32_t {
        if (const int32_t error = ImageArguments(width, height, image); error != FCX_OK)
            return error;
        // Returns FCX_OK even when the frame is dropped because the worker is busy or the handle
        // is closed. The result arrives only through the callback.
        faces.Detect(width, height, image);
        return FCX_OK;
    });
}

FCX_API int32_t FCX_Landmark(void* handle, int32_t width, int32_t height, const uint8_t* image, fcx_rect* face,
                             int32_t* mask)
{
    return exports::GuardedInstance<fcx::FaceMatcher>(handle, kCodes, [&](fcx::FaceMatcher& faces) -> int32_t {
        // The rectangle is checked before the image. The mask pointer may be null, which skips the
        // mask check.
        if (face == nullptr)
            return FCX_ERROR_NULL_POINTER;
        if (const int32_t error = ImageArguments(width, height, image); error != FCX_OK)
            return error;
        faces.Landmark(width, height, image, face, mask);
        return FCX_OK;
    });
}

FCX_API const char16_t* FCX_GetErrorStr(int32_t code)
{
    // Needs no handle and no SDK. A code without a text gives null.
    return fcx::ErrorText(code);
}

}  // extern "C"
