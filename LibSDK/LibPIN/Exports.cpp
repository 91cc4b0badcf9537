// The C face of LibPIN: argument checks and the catch-all; the work is in
// PinPad.
#include "common/LibPIN.h"

#include "Errors.h"
#include "PinPad.h"

using namespace velm;
using pin::kCodes;

extern "C" {

// Returns a new PinPad as an opaque handle, which is passed to the other calls and finally to
// PIN_Delete.
PIN_API void* PIN_Create(void)
{
    return exports::NewInstance<pin::PinPad>();
}

PIN_API int32_t PIN_Startup(void* instance, UTK_LOG log)
{
    return exports::GuardedInstance<pin::PinPad>(instance, kCodes, [&](pin::PinPad& pad) { pad.Startup(log); });
}

PIN_API int32_t PIN_Cleanup(void* instance)
{
    return exports::GuardedInstance<pin::PinPad>(instance, kCodes, [](pin::PinPad& pad) { pad.Cleanup(); });
}

PIN_API int32_t PIN_Delete(void* instance)
{
    return exports::DeleteInstance<pin::PinPad>(instance, kCodes);
}

PIN_API int32_t PIN_OpenDevice(void* instance, uint32_t mask, PIN_KEY_CALLBACK callback, void* user)
{
    // Unlike Startup and Cleanup, OpenDevice's own result code is returned through the guard.
    return exports::GuardedInstance<pin::PinPad>(instance, kCodes,
                                                 [&](pin::PinPad& pad) { return pad.OpenDevice(mask, callback, user); });
}

PIN_API int32_t PIN_CloseDevice(void* instance)
{
    return exports::GuardedInstance<pin::PinPad>(instance, kCodes, [](pin::PinPad& pad) { return pad.CloseDevice(); });
}

// Needs no instance, so it can be called before PIN_Create or after PIN_Delete.
PIN_API const char16_t* PIN_GetErrorStr(int32_t code)
{
    return pin::ErrorText(code);
}

}  // extern "C"
