// Where each position code puts a watermark on a picture.
#include "TextList.h"

#include "Errors.h"

#include <algorithm>
#include <cmath>

namespace velm::gfx {
namespace {

// Below this a watermark is no longer legible.
constexpr int32_t kMinLineHeight = 8;

// Repeats the text over the whole picture on a grid. Each cell is the rotated bounding box of the
// text plus twice the line height on each axis. Copies are centred on the grid points, and the
// loops continue while a copy's left or top edge still falls before the picture's far edge.
void PaintTiled(TextRenderer& renderer, const Dib& dib, const std::u16string& text, const TextStyle& style,
                TextExtent extent)
{
    const double radians = style.angle * M_PI / 180.0;
    const double turnedWidth =
        extent.width * std::fabs(std::cos(radians)) + extent.height * std::fabs(std::sin(radians));
    const double turnedHeight =
        extent.width * std::fabs(std::sin(radians)) + extent.height * std::fabs(std::cos(radians));
    const double stepX = turnedWidth + 2.0 * extent.height;
    const double stepY = turnedHeight + 2.0 * extent.height;
    int row = 0;
    for (double y = stepY / 2; y - turnedHeight / 2 < dib.height; y += stepY, ++row) {
        // Every other row shifts by half a step, so the copies interleave.
        for (double x = (row % 2 == 0 ? stepX / 2 : 0); x - turnedWidth / 2 < dib.width; x += stepX)
            renderer.Draw(dib, kChineseFace, text, style, {x, y, extent.width / 2, extent.height / 2});
    }
}

}  // namespace

void PaintWatermark(TextRenderer& renderer, const Dib& dib, const Watermark& watermark)
{
    TextStyle style;
    // size is in thousandths of the picture height, computed in 64 bits and floored at 8 pixels.
    // Example: size 30 on a 425-row picture gives 12.
    style.height = std::max<int32_t>(kMinLineHeight, static_cast<int32_t>(int64_t{watermark.size} * dib.height / 1000));
    style.angle = watermark.angle;
    style.red = watermark.red;
    style.green = watermark.green;
    style.blue = watermark.blue;
    style.alpha = watermark.alpha;
    const std::u16string text = watermark.Shown();
    const TextExtent extent = renderer.Measure(kChineseFace, text, style);
    // The margin is a fiftieth of the shorter side. At each corner the pivot is the corner of the
    // measured box nearest that edge, which puts the text exactly one margin in from both edges.
    const double margin = std::min(dib.width, dib.height) / 50.0;
    const double right = dib.width - margin;
    const double bottom = dib.height - margin;

    switch (watermark.position) {
    case GFX_POS_TOP_LEFT:
        return renderer.Draw(dib, kChineseFace, text, style, {margin, margin, 0, 0});
    case GFX_POS_TOP_RIGHT:
        return renderer.Draw(dib, kChineseFace, text, style, {right, margin, extent.width, 0});
    case GFX_POS_BOTTOM_LEFT:
        return renderer.Draw(dib, kChineseFace, text, style, {margin, bottom, 0, extent.height});
    case GFX_POS_BOTTOM_RIGHT:
        return renderer.Draw(dib, kChineseFace, text, style, {right, bottom, extent.width, extent.height});
    case GFX_POS_CENTER:
        return renderer.Draw(dib, kChineseFace, text, style,
                             {dib.width / 2.0, dib.height / 2.0, extent.width / 2, extent.height / 2});
    case GFX_POS_TILED:
        return PaintTiled(renderer, dib, text, style, extent);
    default:
        // Any position outside the handled codes throws, so an unknown code never draws.
        exports::Fail(GFX_ERROR_INVALID_ARGUMENT);
    }
}

}  // namespace velm::gfx
