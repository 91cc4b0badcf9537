// The C face of LibGFX: argument checks and the catch-all.
#include "common/LibGFX.h"

#include "CardRenderer.h"
#include "Errors.h"
#include "TextList.h"

using namespace velm;

namespace {

// Sides a caller's bitmap may have; the pixels themselves cannot be checked.
bool IsBitmap(int32_t width, int32_t height, const void* pixels)
{
    // The pixel buffer itself cannot be measured: the caller must supply at least height times
    // Dib::StrideOf(width) bytes.
    return pixels != nullptr && width > 0 && height > 0 && width <= gfx::kMaxSide && height <= gfx::kMaxSide;
}

}  // namespace

extern "C" {

GFX_API void* GFX_Text_Create(void)
{
    // Each handle from here must later be released with GFX_Text_Delete.
    return exports::NewInstance<gfx::TextList>();
}

GFX_API int32_t GFX_Text_Delete(void* list)
{
    return exports::DeleteInstance<gfx::TextList>(list, gfx::kCodes);
}

GFX_API void* GFX_Text_Clone(void* list)
{
    // A null list gives null without entering a guard; null is the only failure Clone can report.
    if (list == nullptr)
        return nullptr;
    // Releasing the unique_ptr hands ownership of the snapshot to the caller.
    return exports::GuardedPointer([&]() -> void* { return static_cast<gfx::TextList*>(list)->Snapshot().release(); });
}

GFX_API int32_t GFX_Text_Add(void* list, int32_t pos, int32_t size, const char16_t* text, int32_t ts, int32_t format,
                             int32_t angle, int32_t red, int32_t green, int32_t blue, int32_t alpha)
{
    return exports::GuardedInstance<gfx::TextList>(list, gfx::kCodes, [&](gfx::TextList& textList) {
        // The watermark is fully built before Add runs, so a throw from MakeWatermark leaves the
        // list unchanged.
        textList.Add(gfx::MakeWatermark(pos, size, text, ts, format, angle, red, green, blue, alpha));
    });
}

GFX_API int32_t GFX_Text_Clear(void* list)
{
    return exports::GuardedInstance<gfx::TextList>(list, gfx::kCodes,
                                                   [](gfx::TextList& textList) { textList.Clear(); });
}

GFX_API int32_t GFX_Text_UpdateTimestamp(void* list)
{
    return exports::GuardedInstance<gfx::TextList>(list, gfx::kCodes,
                                                   [](gfx::TextList& textList) { textList.UpdateTimestamp(); });
}

GFX_API int32_t GFX_Text_Count(void* list, int32_t* count)
{
    return exports::GuardedInstance<gfx::TextList>(list, gfx::kCodes, [&](gfx::TextList& textList) {
        // Checked inside the guard, so a bad handle is reported before a null count.
        exports::FailUnless(count != nullptr, GFX_ERROR_INVALID_ARGUMENT);
        *count = static_cast<int32_t>(textList.Count());
    });
}

GFX_API int32_t GFX_Text_Draw(void* list, int32_t width, int32_t height, void* dib)
{
    return exports::GuardedInstance<gfx::TextList>(list, gfx::kCodes, [&](gfx::TextList& textList) {
        exports::FailUnless(IsBitmap(width, height, dib), GFX_ERROR_INVALID_ARGUMENT);
        // The Dib wraps the caller's pixels, and the list draws into them in place.
        textList.Draw({static_cast<uint8_t*>(dib), width, height});
    });
}

GFX_API void* GDI_Create(void)
{
    // The renderer starts unstarted: GDI_Startup must succeed before GDI_RenderEx can draw.
    return exports::NewInstance<gfx::CardRenderer>();
}

GFX_API int32_t GDI_Startup(void* renderer, int32_t width, int32_t height, int32_t flags)
{
    return exports::GuardedInstance<gfx::CardRenderer>(
        renderer, gfx::kCodes, [&](gfx::CardRenderer& card) { card.Startup(width, height, flags); });
}

GFX_API int32_t GDI_RenderEx(void* renderer, int32_t width, int32_t height, void* pixels, int32_t count,
                             const gfx_text_item* items, const gfx_rect* photoBox, const char* photoPath)
{
    return exports::GuardedInstance<gfx::CardRenderer>(renderer, gfx::kCodes, [&](gfx::CardRenderer& card) {
        exports::FailUnless(IsBitmap(width, height, pixels), GFX_ERROR_INVALID_ARGUMENT);
        // Unlike the other entries, this lambda returns a code: Render's GFX_OK or
        // GFX_ERROR_PHOTO_UNREADABLE.
        return card.Render({static_cast<uint8_t*>(pixels), width, height}, items, count, photoBox, photoPath);
    });
}

GFX_API int32_t GDI_Cleanup(void* renderer)
{
    // Cleanup keeps the handle alive, so the renderer can be started again; only GDI_Delete frees
    // it.
    return exports::GuardedInstance<gfx::CardRenderer>(renderer, gfx::kCodes,
                                                       [](gfx::CardRenderer& card) { card.Cleanup(); });
}

GFX_API int32_t GDI_Delete(void* renderer)
{
    return exports::DeleteInstance<gfx::CardRenderer>(renderer, gfx::kCodes);
}

GFX_API const char16_t* GFX_GetErrorStr(int32_t code)
{
    // Null for an unknown code; callers must not free the returned text.
    return gfx::ErrorText(code);
}

}  // extern "C"
