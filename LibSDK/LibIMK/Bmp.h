// Windows BMP, by hand: BITMAPFILEHEADER + BITMAPINFOHEADER.
#ifndef VELM_LIBSDK_LIBIMK_BMP_H
#define VELM_LIBSDK_LIBIMK_BMP_H

#include "Bitmap.h"

#include <vector>

namespace velm::imk {

bool looksLikeBmp(const uint8_t* data, size_t size);

// Reads uncompressed 1-bit and 8-bit (palette), 24-bit and 32-bit files (32-bit also
// with the usual BGR bit fields), bottom-up or top-down; alpha is ignored.
// Other depths and RLE give IMK_ERROR_UNSUPPORTED_FORMAT.
DecodedImage decodeBmp(const uint8_t* data, size_t size, const SizeLimits& limits);

// 24-bit (1-bit with a black and white palette for a bilevel DIB),
// bottom-up, with the resolution in pixels per metre.
std::vector<uint8_t> encodeBmp(const DibView& dib, Resolution resolution);

}  // namespace velm::imk

#endif  // VELM_LIBSDK_LIBIMK_BMP_H
