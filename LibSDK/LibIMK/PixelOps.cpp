/*
 * Three whole-image helpers and a filter-code mapper; each reads a DibView and fills a new Bitmap
 * row by row, so the source is left as it was. clipRect copies raw bytes and keeps the layout,
 * toBgr hands each row to rowToBgr, and whiteToTransparent reads 3-byte pixels and writes 4-byte
 * ones.
 */
#include "PixelOps.h"

#include <algorithm>
#include <cstring>

namespace velm::imk {

ScaleFilter scaleFilterFromCode(int32_t code)
{
    failUnless(code == 0 || code == 1, IMK_ERROR_INVALID_ARGUMENT);
    return code == 0 ? ScaleFilter::Nearest : ScaleFilter::Smooth;
}

Bitmap clipRect(const DibView& source, int32_t x, int32_t y, int32_t width, int32_t height)
{
    // The sums are widened to 64 bits so a large x plus width cannot wrap past the check; for
    // example x = 10 and width = 5 need source.width of at least 15.
    const bool inside = x >= 0 && y >= 0 && width > 0 && height > 0 && int64_t(x) + width <= source.width &&
                        int64_t(y) + height <= source.height;
    failUnless(inside, IMK_ERROR_INVALID_ARGUMENT);
    Bitmap clip(width, height, source.layout);
    const size_t pixelBytes = static_cast<size_t>(bytesPerPixel(source.layout));
    for (int32_t row = 0; row < height; ++row)
        std::memcpy(clip.row(row), source.row(y + row) + x * pixelBytes, width * pixelBytes);
    return clip;
}

Bitmap toBgr(const DibView& source)
{
    Bitmap bgr(source.width, source.height, PixelLayout::Bgr24);
    for (int32_t y = 0; y < source.height; ++y)
        rowToBgr(source.row(y), source.layout, source.width, bgr.row(y));
    return bgr;
}

Bitmap whiteToTransparent(const DibView& source, int32_t threshold)
{
    // With threshold 230, opaqueBelow is 198 and edge is 32, so darkest 214 gives alpha (255*16 +
    // 16)/32 = 128. The division runs only when opaqueBelow < darkest < threshold, and that needs
    // edge > 0.
    const int32_t opaqueBelow = std::max(0, threshold - kTransparencySoftEdge);
    const int32_t edge = threshold - opaqueBelow;
    Bitmap out(source.width, source.height, PixelLayout::Bgra32);
    for (int32_t y = 0; y < source.height; ++y) {
        const uint8_t* in = source.row(y);
        uint8_t* px = out.row(y);
        for (int32_t x = 0; x < source.width; ++x, in += 3, px += 4) {
            const int32_t darkest = std::min({in[0], in[1], in[2]});
            int32_t alpha = 255;
            if (darkest >= threshold)
                alpha = 0;
            else if (darkest > opaqueBelow)
                alpha = (255 * (threshold - darkest) + edge / 2) / edge;
            for (int c = 0; c < 3; ++c) {
                // Undo the mix with white: c = a*f + (1-a)*255  =>  f = 255 - (255-c)/a.
                int32_t colour = in[c];
                // Full and zero alpha keep the source value. For example, channel 214 at alpha 128
                // becomes 255 - (41*255 + 64)/128 = 173.
                if (alpha > 0 && alpha < 255)
                    colour = std::max(0, 255 - ((255 - colour) * 255 + alpha / 2) / alpha);
                px[c] = static_cast<uint8_t>(colour);
            }
            px[3] = static_cast<uint8_t>(alpha);
        }
    }
    return out;
}

}  // namespace velm::imk
