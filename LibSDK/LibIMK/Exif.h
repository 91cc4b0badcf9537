// Size and resolution of a JPEG as a reader of its metadata sees them.
#ifndef VELM_LIBSDK_LIBIMK_EXIF_H
#define VELM_LIBSDK_LIBIMK_EXIF_H

#include "Bitmap.h"

namespace velm::imk {

struct JpegDescription {
    int32_t width = 0;
    int32_t height = 0;
    Resolution resolution;
};

// Pixel size from EXIF PixelXDimension/PixelYDimension, else the frame
// header; resolution from EXIF XResolution/YResolution/ResolutionUnit, else
// the JFIF density, else none. Fails like readJpegHeader.
JpegDescription describeJpeg(const uint8_t* data, size_t size);

}  // namespace velm::imk

#endif  // VELM_LIBSDK_LIBIMK_EXIF_H
