// The GDI_ renderer: draws the text items of the ID card pictures, and the
// holder's photo, onto a card picture in place.
#ifndef VELM_LIBSDK_LIBGFX_CARDRENDERER_H
#define VELM_LIBSDK_LIBGFX_CARDRENDERER_H

#include "Dib.h"
#include "TextRenderer.h"
#include "common/LibGFX.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace velm::gfx {

// The records cross the border to LibKAD byte for byte.
static_assert(sizeof(gfx_logfont) == 92);
static_assert(offsetof(gfx_logfont, lfWeight) == 16);
static_assert(offsetof(gfx_logfont, lfCharSet) == 23);
static_assert(offsetof(gfx_logfont, lfFaceName) == 28);
static_assert(sizeof(gfx_text_item) == 420);
static_assert(offsetof(gfx_text_item, left) == 4);
static_assert(offsetof(gfx_text_item, top) == 8);
static_assert(offsetof(gfx_text_item, right) == 12);
static_assert(offsetof(gfx_text_item, bottom) == 16);
static_assert(offsetof(gfx_text_item, font) == 28);
static_assert(offsetof(gfx_text_item, text) == 120);
static_assert(offsetof(gfx_text_item, color) == 376);
static_assert(offsetof(gfx_text_item, alpha) == 416);
static_assert(sizeof(gfx_rect) == 16);

// The faces a started renderer has found.
constexpr const char16_t* kCardFaces[] = {kCardChineseFace, kCardNumberFace};

class CardRenderer {
public:
    explicit CardRenderer(std::function<FontLocator()> fonts = FontLocator::FromEnvironment);

    // Finds the card faces; throws GFX_ERROR_FONT_MISSING, _ALREADY_STARTED.
    void Startup(int32_t width, int32_t height, int32_t flags);
    void Cleanup();
    // Returns 0, or GFX_ERROR_PHOTO_UNREADABLE when the items were drawn
    // but the photo could not be read.
    int32_t Render(const Dib& dib, const gfx_text_item* items, int32_t count, const gfx_rect* photoBox,
                   const char* photoPath);

private:
    void DrawItem(const Dib& dib, const gfx_text_item& item);

    std::function<FontLocator()> fonts_;
    std::unique_ptr<TextRenderer> renderer_;
};

// Reads the picture in the file (UTF-8 path) and lays it, scaled to fit and
// centred, into the box. False when the file is not a readable picture.
bool DrawPhoto(const Dib& dib, const gfx_rect& box, const char* path);

}  // namespace velm::gfx

#endif  // VELM_LIBSDK_LIBGFX_CARDRENDERER_H
