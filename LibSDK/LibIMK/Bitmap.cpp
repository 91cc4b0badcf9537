/*
 * Maps caller pixel layout codes to PixelLayout, sizes DIB rows to 4-byte multiples, and allocates
 * pixel memory with UTK_Alloc, which UtkDeleter releases with UTK_Free. Bitmap ties width, height,
 * layout and stride to a buffer of stride × height bytes. The row converters use BGR as the common
 * form: rowToRgb reorders rowToBgr's output, and bgrRowToLayout reuses rowToGrey for grey. Dpi
 * helpers convert between caller values and pixels per metre. Bad input is reported through fail
 * and failUnless with IMK error codes.
 */
#include "Bitmap.h"

#include "common/LibUTK.h"

#include <cmath>
#include <cstring>

namespace velm::imk {

PixelLayout layoutFromCode(int32_t code)
{
    // Codes 0, 3 and 24 all give BGR, 4 gives BGRA and 6 gives grey; any other code, including
    // bilevel, fails as unsupported output.
    switch (code) {
    case 0:
    case 3:
    case 24:
        return PixelLayout::Bgr24;
    case 4:
        return PixelLayout::Bgra32;
    case 6:
        return PixelLayout::Grey8;
    default:
        fail(IMK_ERROR_UNSUPPORTED_OUTPUT);
    }
}

PixelLayout encoderLayoutFromCode(int32_t code)
{
    // Only encoders accept the bilevel code; every other code goes through layoutFromCode.
    return code == IMK_LAYOUT_BILEVEL ? PixelLayout::Bilevel1 : layoutFromCode(code);
}

int bytesPerPixel(PixelLayout layout)
{
    switch (layout) {
    case PixelLayout::Bgra32:
        return 4;
    case PixelLayout::Grey8:
        return 1;
    case PixelLayout::Bilevel1:
        // Bilevel pixels are bits, not bytes, so callers must handle this layout before using the
        // byte count, as dibStride and rowToGrey do.
        return 0;
    case PixelLayout::Bgr24:
        break;
    }
    return 3;
}

size_t dibStride(int32_t width, PixelLayout layout)
{
    const size_t bytes = layout == PixelLayout::Bilevel1 ? (static_cast<size_t>(width) + 7) / 8
                                                         : static_cast<size_t>(width) * bytesPerPixel(layout);
    // Rounds up to a multiple of 4: width 101 in BGR is 303 bytes, stored in a 304-byte row;
    // bilevel width 10 needs 2 bytes, stored in 4.
    return (bytes + 3) & ~static_cast<size_t>(3);
}

void checkCallerSize(int32_t width, int32_t height)
{
    failUnless(SizeLimits{}.allows(width, height), IMK_ERROR_INVALID_ARGUMENT);
}

void UtkDeleter::operator()(void* block) const
{
    UTK_Free(block);
}

CallerBuffer allocateCallerBuffer(size_t size, int32_t codeOnFailure)
{
    CallerBuffer buffer(static_cast<uint8_t*>(UTK_Alloc(size)));
    // Throws with the caller's code when allocation fails, so a returned buffer is never null.
    failUnless(buffer != nullptr, codeOnFailure);
    return buffer;
}

Bitmap::Bitmap(int32_t width, int32_t height, PixelLayout layout, int32_t codeOnFailure)
    : width_(width),
      height_(height),
      layout_(layout),
      stride_(dibStride(width, layout)),
      pixels_(allocateCallerBuffer(stride_ * static_cast<size_t>(height), codeOnFailure))
{
}

void rowToBgr(const uint8_t* source, PixelLayout layout, int32_t width, uint8_t* bgr)
{
    switch (layout) {
    case PixelLayout::Bgr24:
        std::memcpy(bgr, source, static_cast<size_t>(width) * 3);
        return;
    case PixelLayout::Bgra32:
        for (int32_t x = 0; x < width; ++x, source += 4, bgr += 3) {
            bgr[0] = source[0];
            bgr[1] = source[1];
            bgr[2] = source[2];
        }
        return;
    case PixelLayout::Grey8:
        for (int32_t x = 0; x < width; ++x, bgr += 3)
            bgr[0] = bgr[1] = bgr[2] = source[x];
        return;
    case PixelLayout::Bilevel1:
        for (int32_t x = 0; x < width; ++x, bgr += 3)
            bgr[0] = bgr[1] = bgr[2] = bilevelWhite(source, x) ? 0xFF : 0x00;
        return;
    }
}

void bgrRowToLayout(const uint8_t* bgr, int32_t width, PixelLayout layout, uint8_t* out)
{
    switch (layout) {
    case PixelLayout::Bgr24:
        std::memcpy(out, bgr, static_cast<size_t>(width) * 3);
        return;
    case PixelLayout::Bgra32:
        for (int32_t x = 0; x < width; ++x, bgr += 3, out += 4) {
            out[0] = bgr[0];
            out[1] = bgr[1];
            out[2] = bgr[2];
            out[3] = 0xFF;
        }
        return;
    case PixelLayout::Grey8:
        // The BGR row is turned into grey with the same luma weights as any other colour input.
        rowToGrey(bgr, PixelLayout::Bgr24, width, out);
        return;
    case PixelLayout::Bilevel1:
        fail(IMK_ERROR_UNSUPPORTED_OUTPUT);  // nothing decodes to it
    }
}

void rowToRgb(const uint8_t* source, PixelLayout layout, int32_t width, uint8_t* rgb)
{
    rowToBgr(source, layout, width, rgb);
    // Swaps the first and third byte of each pixel in place after the BGR conversion, so rgb must
    // hold width × 3 bytes.
    for (int32_t x = 0; x < width; ++x, rgb += 3) {
        uint8_t blue = rgb[0];
        rgb[0] = rgb[2];
        rgb[2] = blue;
    }
}

void rowToGrey(const uint8_t* source, PixelLayout layout, int32_t width, uint8_t* grey)
{
    if (layout == PixelLayout::Grey8) {
        std::memcpy(grey, source, static_cast<size_t>(width));
        return;
    }
    if (layout == PixelLayout::Bilevel1) {
        for (int32_t x = 0; x < width; ++x)
            grey[x] = bilevelWhite(source, x) ? 0xFF : 0x00;
        return;
    }
    const int step = bytesPerPixel(layout);
    for (int32_t x = 0; x < width; ++x, source += step) {
        // 0.114 B + 0.587 G + 0.299 R in 16.16 fixed point.
        uint32_t luma = 7471u * source[0] + 38470u * source[1] + 19595u * source[2];
        // The weights sum to 65536, so white stays 255, and adding 32768 rounds to nearest: pure
        // green 255 gives 9809850 + 32768, which shifts down to 150.
        grey[x] = static_cast<uint8_t>((luma + 32768u) >> 16);
    }
}

Resolution resolutionFromCaller(int32_t xdpi, int32_t ydpi)
{
    constexpr int32_t kMaxDpi = 65535;
    // Each value must lie in 0 to 65535.
    failUnless(xdpi >= 0 && ydpi >= 0 && xdpi <= kMaxDpi && ydpi <= kMaxDpi, IMK_ERROR_INVALID_ARGUMENT);
    // xdpi 0 means no resolution whatever ydpi is, and ydpi 0 copies xdpi, so (300, 0) gives 300 ×
    // 300.
    if (xdpi == 0)
        return {};
    return {xdpi, ydpi == 0 ? xdpi : ydpi};
}

int32_t dpiFromPixelsPerMetre(double pixelsPerMetre)
{
    double dpi = pixelsPerMetre * 0.0254;
    // The negated test also turns NaN into 0. Values that would round to 0 or exceed 1e6 also give
    // 0; 11811 pixels per metre gives 300.
    if (!(dpi >= 0.5) || dpi > 1e6)
        return 0;
    return static_cast<int32_t>(std::lround(dpi));
}

uint32_t pixelsPerMetreFromDpi(int32_t dpi)
{
    // 300 dpi gives 11811 pixels per metre, and zero or negative dpi gives 0.
    return dpi <= 0 ? 0 : static_cast<uint32_t>(std::lround(dpi / 0.0254));
}

}  // namespace velm::imk
