// Small operations on DIBs; each makes a new bitmap.
#ifndef VELM_LIBSDK_LIBIMK_PIXELOPS_H
#define VELM_LIBSDK_LIBIMK_PIXELOPS_H

#include "Bitmap.h"

namespace velm::imk {

enum class ScaleFilter {
    Nearest,  // the source pixel under each target pixel's centre
    Smooth    // area average when shrinking, bilinear when enlarging (per axis)
};

// filter code 0 = nearest, 1 = smooth; others are invalid arguments.
ScaleFilter scaleFilterFromCode(int32_t code);

// 24-bit BGR in and out.
Bitmap scaleBgr(const DibView& source, int32_t newWidth, int32_t newHeight, ScaleFilter filter);

// The rectangle must lie inside the source (else invalid argument); the layout is kept.
Bitmap clipRect(const DibView& source, int32_t x, int32_t y, int32_t width, int32_t height);

// Any layout to 24-bit BGR.
Bitmap toBgr(const DibView& source);

constexpr int32_t kDefaultWhiteThreshold = 230;
// Levels below the threshold over which pixels fade from transparent to opaque.
constexpr int32_t kTransparencySoftEdge = 32;

// 24-bit BGR to 32-bit BGRA. Pixels whose darkest channel is at or above
// the threshold become transparent; those within the soft edge below it get
// partial alpha and the colour that, laid over white, gives the original.
Bitmap whiteToTransparent(const DibView& source, int32_t threshold);

}  // namespace velm::imk

#endif  // VELM_LIBSDK_LIBIMK_PIXELOPS_H
