// TIFF through libtiff, in memory; resolution in XResolution/YResolution
// with ResolutionUnit inch.
#ifndef VELM_LIBSDK_LIBIMK_TIFF_H
#define VELM_LIBSDK_LIBIMK_TIFF_H

#include "Bitmap.h"

#include <vector>

namespace velm::imk {

enum class TiffCompression { None, CcittG4, Lzw, Jpeg };

// Maps the public compression code; others give IMK_ERROR_UNSUPPORTED_OUTPUT.
TiffCompression tiffCompressionFromCode(int32_t code);

bool looksLikeTiff(const uint8_t* data, size_t size);

// First image of the file as 24-bit BGR; transparency laid over white.
DecodedImage decodeTiff(const uint8_t* data, size_t size, const SizeLimits& limits);

// G4 thresholds to 1 bit (dark = luma below half); JPEG drops alpha; the
// others keep the layout (RGB, RGBA with unassociated alpha, or grey). A
// bilevel DIB stays 1 bit with every compression: JPEG, which has no such
// form, gives way to G4.
std::vector<uint8_t> encodeTiff(const DibView& dib, TiffCompression compression, Resolution resolution);

}  // namespace velm::imk

#endif  // VELM_LIBSDK_LIBIMK_TIFF_H
