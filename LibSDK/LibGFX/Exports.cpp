// The C face of LibGFX: argument checks and the catch-all.
#include "common/LibGFX.h"

#include "Errors.h"
#include "TextList.h"

using namespace velm;

extern "C" {

GFX_API void *GFX_Text_Create(void) { return exports::NewInstance<gfx::TextList>(); }

GFX_API int32_t GFX_Text_Delete(void *list) { return exports::DeleteInstance<gfx::TextList>(list, gfx::kCodes); }

GFX_API const char16_t *GFX_GetErrorStr(int32_t code) { return gfx::ErrorText(code); }

} // extern "C"
