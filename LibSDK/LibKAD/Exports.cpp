// The C face of LibKAD: argument checks and the catch-all; the work is in
// Instance.
#include "LibKAD.h"

#include "Errors.h"
#include "Instance.h"

using namespace velm;
using kad::kCodes;

extern "C" {

KAD_API void *KAD_Create(void) { return exports::NewInstance<kad::Instance>(); }

KAD_API int32_t KAD_Startup(void *instance, UTK_LOG log)
{
    return exports::GuardedInstance<kad::Instance>(instance, kCodes, [&](kad::Instance &kad) { kad.Startup(log); });
}

KAD_API int32_t KAD_Cleanup(void *instance)
{
    return exports::GuardedInstance<kad::Instance>(instance, kCodes, [](kad::Instance &kad) { kad.Cleanup(); });
}

KAD_API int32_t KAD_Delete(void *instance) { return exports::DeleteInstance<kad::Instance>(instance, kCodes); }

KAD_API const char16_t *KAD_GetErrorStr(int32_t code) { return kad::ErrorText(code); }

} // extern "C"
