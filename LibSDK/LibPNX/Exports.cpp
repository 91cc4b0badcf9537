// The C face of LibPNX: argument checks and the catch-all; the work is in
// SignPen.
#include "LibPNX.h"

#include "Errors.h"
#include "SignPen.h"

using namespace velm;
using pnx::kCodes;

extern "C" {

PNX_API void *PNX_Create(void) { return exports::NewInstance<pnx::SignPen>(); }

PNX_API int32_t PNX_Cleanup(void *handle)
{
    return exports::GuardedInstance<pnx::SignPen>(handle, kCodes, [](pnx::SignPen &pen) { pen.Cleanup(); });
}

PNX_API int32_t PNX_Delete(void *handle) { return exports::DeleteInstance<pnx::SignPen>(handle, kCodes); }

PNX_API const char16_t *PNX_GetErrorStr(int32_t code) { return pnx::ErrorText(code); }

} // extern "C"
