// The C face of LibPRX: argument checks and the catch-all; the work is in
// Engine.
#include "common/LibPRX.h"

#include "Engine.h"
#include "Errors.h"

using namespace velm;
using prx::kCodes;

extern "C" {

PRX_API void *PRX_Create(void) { return exports::NewInstance<prx::Engine>(); }

PRX_API int32_t PRX_Startup(void *instance, UTK_LOG log, const char16_t *logFolder)
{
    return exports::GuardedInstance<prx::Engine>(instance, kCodes, [&](prx::Engine &engine) {
        exports::FailUnless(logFolder != nullptr, PRX_ERROR_INVALID_ARGUMENT);
        engine.Startup(log, logFolder);
    });
}

PRX_API int32_t PRX_Cleanup(void *instance)
{
    return exports::GuardedInstance<prx::Engine>(instance, kCodes, [](prx::Engine &engine) { engine.Cleanup(); });
}

PRX_API int32_t PRX_Delete(void *instance) { return exports::DeleteInstance<prx::Engine>(instance, kCodes); }

PRX_API void *PRX_MO_Create(void) { return exports::NewInstance<prx::MultiObjectClipper>(); }

PRX_API int32_t PRX_MO_Delete(void *instance)
{
    return exports::DeleteInstance<prx::MultiObjectClipper>(instance, kCodes);
}

PRX_API const char16_t *PRX_GetErrorStr(int32_t code) { return prx::ErrorText(code); }

} // extern "C"
