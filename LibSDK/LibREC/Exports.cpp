// The C face of LibREC: argument checks and the catch-all; the work is in
// Recorder.
#include "common/LibREC.h"

#include "Errors.h"
#include "Recorder.h"

using namespace velm;
using rec::kCodes;

extern "C" {

REC_API void* REC_Create(void)
{
    return exports::NewInstance<rec::Recorder>();
}

REC_API int32_t REC_Cleanup(void* instance)
{
    return exports::GuardedInstance<rec::Recorder>(instance, kCodes,
                                                   [](rec::Recorder& recorder) { recorder.Cleanup(); });
}

REC_API int32_t REC_Delete(void* instance)
{
    return exports::DeleteInstance<rec::Recorder>(instance, kCodes);
}

REC_API const char16_t* REC_GetErrorStr(int32_t code)
{
    return rec::ErrorText(code);
}

}  // extern "C"
