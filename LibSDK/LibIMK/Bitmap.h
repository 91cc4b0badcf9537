// In-memory bitmaps: the DIB layout shared with callers (top row first, rows
// padded to 4 bytes) and the memory that is handed out through LibUTK.
#ifndef VELM_LIBSDK_LIBIMK_BITMAP_H
#define VELM_LIBSDK_LIBIMK_BITMAP_H

#include "Errors.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace velm::imk {

// Bilevel1: one bit a pixel, the leftmost pixel in the high bit of its
// byte, 0 black and 1 white (a black-and-white page). Only the encoders
// take it; nothing decodes to it.
enum class PixelLayout { Bgr24, Bgra32, Grey8, Bilevel1 };

// Maps the public layout argument of decoders and pixel operations; unknown
// values (and the bilevel layout) fail with IMK_ERROR_UNSUPPORTED_OUTPUT.
PixelLayout layoutFromCode(int32_t code);
// The same for the encoders, which also take the bilevel layout.
PixelLayout encoderLayoutFromCode(int32_t code);
// Whole bytes a pixel takes; 0 for the bilevel layout.
int bytesPerPixel(PixelLayout layout);
size_t dibStride(int32_t width, PixelLayout layout);
// Whether pixel x of a bilevel row is white.
inline bool bilevelWhite(const uint8_t* row, int32_t x)
{
    return (row[x >> 3] >> (7 - (x & 7))) & 1;
}

// Sizes the library accepts for any bitmap it reads or makes.
struct SizeLimits {
    static constexpr int32_t kMaxSide = 30000;
    static constexpr int64_t kMaxPixels = 500'000'000;

    int32_t maxSide = kMaxSide;
    int64_t maxPixels = kMaxPixels;

    bool allows(int64_t width, int64_t height) const
    {
        return width > 0 && height > 0 && width <= maxSide && height <= maxSide && width * height <= maxPixels;
    }
};

// Bitmap sizes given by a caller: within the absolute bounds, else invalid argument.
void checkCallerSize(int32_t width, int32_t height);

struct UtkDeleter {
    void operator()(void* block) const;
};
// A block from UTK_Alloc, released with UTK_Free unless handed to the caller.
using CallerBuffer = std::unique_ptr<uint8_t[], UtkDeleter>;
CallerBuffer allocateCallerBuffer(size_t size, int32_t codeOnFailure = IMK_ERROR_OUT_OF_MEMORY);

// A caller's DIB, read in place.
struct DibView {
    const uint8_t* pixels = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    PixelLayout layout = PixelLayout::Bgr24;

    size_t stride() const { return dibStride(width, layout); }
    const uint8_t* row(int32_t y) const { return pixels + stride() * static_cast<size_t>(y); }
};

// A DIB made by the library, in memory that can be handed out as is.
class Bitmap {
public:
    Bitmap(int32_t width, int32_t height, PixelLayout layout, int32_t codeOnFailure = IMK_ERROR_OUT_OF_MEMORY);

    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    PixelLayout layout() const { return layout_; }
    size_t stride() const { return stride_; }
    size_t byteSize() const { return stride_ * static_cast<size_t>(height_); }
    uint8_t* row(int32_t y) { return pixels_.get() + stride_ * static_cast<size_t>(y); }
    const uint8_t* row(int32_t y) const { return pixels_.get() + stride_ * static_cast<size_t>(y); }
    DibView view() const { return {pixels_.get(), width_, height_, layout_}; }
    // Gives the pixels to the caller, who frees them with UTK_Free.
    void* release() { return pixels_.release(); }

private:
    int32_t width_;
    int32_t height_;
    PixelLayout layout_;
    size_t stride_;
    CallerBuffer pixels_;
};

// A row of BGR written out in any layout (alpha opaque, grey as luma).
void bgrRowToLayout(const uint8_t* bgr, int32_t width, PixelLayout layout, uint8_t* out);
// One row of any layout as BGR (grey is repeated, alpha dropped).
void rowToBgr(const uint8_t* source, PixelLayout layout, int32_t width, uint8_t* bgr);
// One row of any layout as RGB, the order TIFF and PNG expect when no swap is asked.
void rowToRgb(const uint8_t* source, PixelLayout layout, int32_t width, uint8_t* rgb);
// One row of any layout as grey (ITU-R BT.601 luma).
void rowToGrey(const uint8_t* source, PixelLayout layout, int32_t width, uint8_t* grey);

// Dots per inch; 0 means the image carries no resolution.
struct Resolution {
    int32_t x = 0;
    int32_t y = 0;
    bool present() const { return x > 0 && y > 0; }
};
// The xdpi/ydpi arguments: 0..65535 each (the JFIF fields are 16-bit); a
// ydpi of 0 follows xdpi; negative or larger values are invalid arguments.
Resolution resolutionFromCaller(int32_t xdpi, int32_t ydpi);
int32_t dpiFromPixelsPerMetre(double pixelsPerMetre);
uint32_t pixelsPerMetreFromDpi(int32_t dpi);

// What a decoder gives back besides the pixels.
struct DecodedImage {
    Bitmap bitmap;
    int32_t format;        // imk_format
    int32_t bitsPerPixel;  // of the source
    Resolution resolution;
};

}  // namespace velm::imk

#endif  // VELM_LIBSDK_LIBIMK_BITMAP_H
