// PNG through libpng; resolution in the pHYs chunk (pixels per metre).
#ifndef VELM_LIBSDK_LIBIMK_PNG_H
#define VELM_LIBSDK_LIBIMK_PNG_H

#include "Bitmap.h"

#include <vector>

namespace velm::imk {

bool looksLikePng(const uint8_t* data, size_t size);

// 24-bit BGR; transparency is laid over white.
DecodedImage decodePng(const uint8_t* data, size_t size, const SizeLimits& limits);

// BGR as RGB, BGRA as RGBA with its alpha, grey as grey; 8 bits per channel.
std::vector<uint8_t> encodePng(const DibView& dib, Resolution resolution);

}  // namespace velm::imk

#endif  // VELM_LIBSDK_LIBIMK_PNG_H
