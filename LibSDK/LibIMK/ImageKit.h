// One LibIMK instance: the decoding bounds it applies and the operations
// that combine codecs, files and PDF output. The C exports call these.
#ifndef VELM_LIBSDK_LIBIMK_IMAGEKIT_H
#define VELM_LIBSDK_LIBIMK_IMAGEKIT_H

#include "Bitmap.h"
#include "Exif.h"
#include "Tiff.h"

#include <memory>
#include <mutex>
#include <vector>

namespace velm::imk {

class ImageKit {
public:
    // Tightens the bounds: 1..30000 pixels a side, 1..500 megapixels.
    void setDecodeLimits(int32_t maxSide, int32_t maxMegapixels);
    SizeLimits decodeLimits() const;

    Bitmap decodeJpeg(const uint8_t* data, size_t size, PixelLayout layout) const;
    Bitmap decodeJpegAtLeast(const uint8_t* data, size_t size, PixelLayout layout, int32_t minWidth,
                             int32_t minHeight) const;
    // JPEG, PNG, BMP or TIFF, recognised by their first bytes, as 24-bit BGR.
    DecodedImage decodeStream(const uint8_t* data, size_t size) const;
    DecodedImage decodeFile(const char16_t* path) const;

    static void writeJpeg(const DibView& dib, const char16_t* path, int32_t quality, Resolution resolution);
    static void writeBmp(const DibView& dib, const char16_t* path, Resolution resolution);
    static void writePng(const DibView& dib, const char16_t* path, Resolution resolution);
    static void writeTiff(const DibView& dib, const char16_t* path, TiffCompression compression, Resolution resolution);

    // A JPEG keeps its bytes; other images are re-encoded at quality.
    void imageToPdf(const char16_t* imagePath, int32_t quality, const char16_t* pdfPath) const;
    static void jpegToPdf(const uint8_t* data, size_t size, const char16_t* pdfPath);

    static JpegDescription describeJpegFile(const char16_t* path);

private:
    mutable std::mutex mutex_;
    SizeLimits limits_;
};

// 1..100, 0 for the default; others are invalid arguments.
int32_t jpegQualityFromCaller(int32_t quality);

// Live instances by their handle, so that a stale or foreign handle is
// refused rather than followed, and one being used is not freed under a call.
class InstanceRegistry {
public:
    static void* add(std::shared_ptr<ImageKit> kit);
    static std::shared_ptr<ImageKit> find(void* handle);
    static bool remove(void* handle);
};

}  // namespace velm::imk

#endif  // VELM_LIBSDK_LIBIMK_IMAGEKIT_H
