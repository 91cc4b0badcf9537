// The C face of LibKAD: argument checks and the catch-all; the work is in
// Instance.
#include "common/LibKAD.h"

#include "Errors.h"
#include "Instance.h"
#include "Request.h"

using namespace velm;
using kad::kCodes;

extern "C" {

// Each export below hands its work to the exports helpers with kCodes, which are the codes for
// exception, invalid handle and out of memory.
KAD_API void* KAD_Create(void)
{
    return exports::NewInstance<kad::Instance>();
}

KAD_API int32_t KAD_Startup(void* instance, UTK_LOG log)
{
    return exports::GuardedInstance<kad::Instance>(instance, kCodes, [&](kad::Instance& kad) { kad.Startup(log); });
}

KAD_API int32_t KAD_Cleanup(void* instance)
{
    return exports::GuardedInstance<kad::Instance>(instance, kCodes, [](kad::Instance& kad) { kad.Cleanup(); });
}

KAD_API int32_t KAD_Delete(void* instance)
{
    return exports::DeleteInstance<kad::Instance>(instance, kCodes);
}

KAD_API int32_t KAD_Reader(void* instance, uint32_t reader_model, int32_t card_type, kad_read_callback callback,
                           void* user)
{
    // Checks run in order and the first failure decides the code: a null callback gives
    // NULL_POINTER even when the model is out of range. ModelReads is reached only with a model no
    // higher than KAD_READER_MODEL_MAX.
    return exports::GuardedInstance<kad::Instance>(instance, kCodes, [&](kad::Instance& kad) {
        exports::FailUnless(callback != nullptr, KAD_ERROR_NULL_POINTER);
        exports::FailUnless(reader_model <= KAD_READER_MODEL_MAX, KAD_ERROR_READER_MODEL);
        exports::FailUnless(kad::ModelReads(reader_model, card_type), KAD_ERROR_CARD_TYPE);
        kad.Reader(reader_model, card_type, callback, user);
    });
}

KAD_API int32_t KAD_ComposeCardImage(void* instance, const char16_t* path, int32_t layout, int32_t orientation,
                                     uint32_t photo_length, const char* photo, const kad_result* result)
{
    return exports::GuardedInstance<kad::Instance>(instance, kCodes, [&](kad::Instance& kad) {
        exports::FailUnless(path != nullptr && photo != nullptr && result != nullptr, KAD_ERROR_NULL_POINTER);
        // Instance::Compose reads result->record as a kad_id_card, so any other card type or a
        // null record must stop here.
        exports::FailUnless(result->card_type == KAD_CARD_ID && result->record != nullptr, KAD_ERROR_CARD_TYPE);
        // This lambda returns Compose's code, where the other exports' lambdas return nothing.
        return kad.Compose(path, layout, orientation, photo_length, photo, *result);
    });
}

KAD_API const char16_t* KAD_GetErrorStr(int32_t code)
{
    // Needs no instance, so no guard is used.
    return kad::ErrorText(code);
}

}  // extern "C"
