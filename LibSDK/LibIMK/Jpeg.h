// JPEG through libjpeg-turbo: header reading, decoding to any DIB layout,
// encoding with the resolution in the JFIF density fields.
#ifndef VELM_LIBSDK_LIBIMK_JPEG_H
#define VELM_LIBSDK_LIBIMK_JPEG_H

#include "Bitmap.h"

#include <cstdint>
#include <vector>

namespace velm::imk {

struct JpegHeader {
    int32_t width = 0;
    int32_t height = 0;
    int32_t components = 0;
    Resolution jfifResolution;  // none unless the density unit is inch or centimetre
};

bool looksLikeJpeg(const uint8_t* data, size_t size);

// IMK_ERROR_NOT_JPEG without an SOI marker, IMK_ERROR_JPEG_HEADER when the
// header cannot be read.
JpegHeader readJpegHeader(const uint8_t* data, size_t size);

// Decodes to the layout; CMYK/YCCK sources are converted to colour.
// Truncated or corrupt scan data fails with IMK_ERROR_DECODE.
Bitmap decodeJpeg(const uint8_t* data, size_t size, PixelLayout layout, const SizeLimits& limits,
                  JpegHeader* header = nullptr);

// Decodes at the smallest reduction (1/8, 1/4, 1/2 or none) that is still
// at least minWidth x minHeight; the header keeps the full size.
Bitmap decodeJpegAtLeast(const uint8_t* data, size_t size, PixelLayout layout, const SizeLimits& limits,
                         int32_t minWidth, int32_t minHeight, JpegHeader* header = nullptr);

// quality 1..100. A BGRA DIB is written without its alpha, a grey one as grey.
std::vector<uint8_t> encodeJpeg(const DibView& dib, int32_t quality, Resolution resolution);

}  // namespace velm::imk

#endif  // VELM_LIBSDK_LIBIMK_JPEG_H
