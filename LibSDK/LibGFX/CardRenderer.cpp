/*
 * Draws card text items and an optional photo onto a caller's bitmap. Startup checks the declared
 * size and flags, builds a TextRenderer from the font-locator factory and preloads each card face
 * before publishing it. Render needs a started renderer; it draws the items in array order and
 * then the photo. Cleanup drops the text renderer, and Render then fails with
 * GFX_ERROR_NOT_STARTED until Startup succeeds again.
 */
#include "CardRenderer.h"

#include "Errors.h"

#include <algorithm>
#include <string_view>

namespace velm::gfx {
namespace {

// What Windows draws for a font height of 0.
constexpr int32_t kDefaultHeight = 16;
constexpr int32_t kBoldWeight = 600;

// The zero-terminated prefix of a fixed array, never beyond its end.
std::u16string_view Bounded(const char16_t* units, size_t capacity)
{
    // std::find stops at the first zero or at capacity, so a name that fills the whole array with
    // no terminator yields all capacity units rather than a read past the end.
    return std::u16string_view(units, std::find(units, units + capacity, u'\0') - units);
}

}  // namespace

CardRenderer::CardRenderer(std::function<FontLocator()> fonts) : fonts_(std::move(fonts)) {}

void CardRenderer::Startup(int32_t width, int32_t height, int32_t flags)
{
    exports::FailUnless(!renderer_, GFX_ERROR_ALREADY_STARTED);
    // Width and height are only validated here; nothing keeps them, and Render checks each
    // bitmap's own sides.
    exports::FailUnless(width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide && flags == 0,
                        GFX_ERROR_INVALID_ARGUMENT);
    // The renderer is built in a local and moved into renderer_ only after every Preload returns,
    // so a throwing Preload leaves the object unstarted and Startup can be retried.
    auto renderer = std::make_unique<TextRenderer>(fonts_());
    for (const char16_t* face : kCardFaces)
        renderer->Preload(face);
    renderer_ = std::move(renderer);
}

void CardRenderer::Cleanup()
{
    renderer_.reset();
}

void CardRenderer::DrawItem(const Dib& dib, const gfx_text_item& item)
{
    TextStyle style;
    // Zero means the default height; any other value, negative included, passes through unchanged.
    style.height = item.font.lfHeight != 0 ? item.font.lfHeight : kDefaultHeight;
    // Weights of 600 and above count as bold: 700 is bold, 400 is not.
    style.bold = item.font.lfWeight >= kBoldWeight;
    // Escapement is in tenths of a degree: 900 becomes 90.0.
    style.angle = item.font.lfEscapement / 10.0;
    // The colour is packed as 0x00BBGGRR, so 0x0000FF gives red 255, green 0 and blue 0.
    style.red = static_cast<uint8_t>(item.color & 0xFF);
    style.green = static_cast<uint8_t>((item.color >> 8) & 0xFF);
    style.blue = static_cast<uint8_t>((item.color >> 16) & 0xFF);
    // Out-of-range alpha is clamped: 300 gives 255, -5 gives 0.
    style.alpha = static_cast<uint8_t>(std::clamp(item.alpha, 0, 255));
    // An empty or inverted rectangle leaves the default WrapBox.
    WrapBox box;
    if (item.right > item.left && item.bottom > item.top)
        box = {item.right - item.left, item.bottom - item.top};
    const std::u16string_view face = Bounded(item.font.lfFaceName, std::size(item.font.lfFaceName));
    const std::u16string_view text = Bounded(item.text, std::size(item.text));
    renderer_->Draw(dib, face, text, style, {double(item.left), double(item.top), 0, 0}, box);
}

int32_t CardRenderer::Render(const Dib& dib, const gfx_text_item* items, int32_t count, const gfx_rect* photoBox,
                             const char* photoPath)
{
    exports::FailUnless(renderer_ != nullptr, GFX_ERROR_NOT_STARTED);
    // Each item is drawn in place, so a throw from a later item leaves the earlier ones already on
    // the bitmap.
    exports::FailUnless(dib.pixels != nullptr && dib.width > 0 && dib.height > 0 && dib.width <= kMaxSide &&
                            dib.height <= kMaxSide && count >= 0 && (count == 0 || items != nullptr),
                        GFX_ERROR_INVALID_ARGUMENT);
    for (int32_t i = 0; i < count; ++i)
        DrawItem(dib, items[i]);
    // The photo is drawn only when both the box and the path are given; otherwise the items alone
    // make success.
    if (photoBox == nullptr || photoPath == nullptr)
        return GFX_OK;
    // The items are already drawn when the photo fails, so this code reports a partial result.
    return DrawPhoto(dib, *photoBox, photoPath) ? GFX_OK : GFX_ERROR_PHOTO_UNREADABLE;
}

}  // namespace velm::gfx
