// The C face of LibPNX: argument checks and the catch-all; the work is in
// SignPen.
#include "common/LibPNX.h"

#include "Errors.h"
#include "SignPen.h"

using namespace velm;
using pnx::kCodes;
using pnx::SignPen;

extern "C" {

PNX_API void* PNX_Create(void)
{
    // The new SignPen comes back as an opaque pointer, and every other export takes it back as the
    // handle.
    return exports::NewInstance<SignPen>();
}

PNX_API int32_t PNX_Delete(void* handle)
{
    return exports::DeleteInstance<SignPen>(handle, kCodes);
}

PNX_API int32_t PNX_Startup(void* handle, int32_t model, void* log, const char16_t* logFolder)
{
    // log crosses the C boundary untyped and is cast to UTK_LOG. A null logFolder is allowed:
    // SignPen then puts the host log at "/VelmInkpad.log".
    return exports::GuardedInstance<SignPen>(
        handle, kCodes, [&](SignPen& pen) { pen.Startup(model, static_cast<UTK_LOG>(log), logFolder); });
}

PNX_API int32_t PNX_Cleanup(void* handle)
{
    return exports::GuardedInstance<SignPen>(handle, kCodes, [](SignPen& pen) { pen.Cleanup(); });
}

PNX_API int32_t PNX_OpenDevice(void* handle, PNX_STATE_CALLBACK callback, void* user)
{
    // SignPen keeps callback and user and calls the callback with 0 when the host reports a
    // confirmed signature and 1 when it reports a clear.
    return exports::GuardedInstance<SignPen>(handle, kCodes,
                                             [&](SignPen& pen) { return pen.OpenDevice(callback, user); });
}

PNX_API int32_t PNX_CloseDevice(void* handle)
{
    return exports::GuardedInstance<SignPen>(handle, kCodes, [](SignPen& pen) { pen.CloseDevice(); });
}

PNX_API int32_t PNX_Clear(void* handle)
{
    return exports::GuardedInstance<SignPen>(handle, kCodes, [](SignPen& pen) { return pen.Clear(); });
}

PNX_API int32_t PNX_GetJpgBase64(void* handle, char** base64)
{
    // On success *base64 receives a copy allocated with UTK_Alloc, owned by the caller; the kept
    // image text is freed either way.
    return exports::GuardedInstance<SignPen>(handle, kCodes, [&](SignPen& pen) { return pen.GetJpgBase64(base64); });
}

PNX_API int32_t PNX_SaveImageFile(void* handle, const char16_t* path)
{
    return exports::GuardedInstance<SignPen>(handle, kCodes, [&](SignPen& pen) { return pen.SaveImageFile(path); });
}

PNX_API int32_t PNX_SetPenOption(void* handle, int32_t mode, int32_t weight, int32_t red, int32_t green, int32_t blue)
{
    return exports::GuardedInstance<SignPen>(
        handle, kCodes, [&](SignPen& pen) { return pen.SetPenOption(mode, weight, red, green, blue); });
}

PNX_API const char16_t* PNX_GetErrorStr(int32_t code)
{
    // Needs no handle and no started instance, so it also works before PNX_Create.
    return pnx::ErrorText(code);
}

}  // extern "C"
