// A 24-bit BGR bitmap owned by the caller: top row first, rows padded to 4.
#ifndef VELM_LIBSDK_LIBGFX_DIB_H
#define VELM_LIBSDK_LIBGFX_DIB_H

#include <cstddef>
#include <cstdint>

namespace velm::gfx {

struct Dib {
    uint8_t* pixels;
    int32_t width;
    int32_t height;

    static constexpr size_t StrideOf(int32_t width) { return (static_cast<size_t>(width) * 3 + 3) & ~size_t{3}; }
    size_t Stride() const { return StrideOf(width); }
    uint8_t* Pixel(int32_t x, int32_t y) const
    {
        return pixels + static_cast<size_t>(y) * Stride() + static_cast<size_t>(x) * 3;
    }
    bool Contains(int32_t x, int32_t y) const { return x >= 0 && y >= 0 && x < width && y < height; }
};

// Sides beyond this are refused: they would overflow the stride arithmetic
// long before any camera produces them.
constexpr int32_t kMaxSide = 30000;

}  // namespace velm::gfx

#endif  // VELM_LIBSDK_LIBGFX_DIB_H
