// The C face of LibIMK: argument checks, the instance lookup, handing memory
// out, and every failure turned into its code. The work is in ImageKit and
// the codecs.
#include "common/LibIMK.h"

#include "ImageKit.h"
#include "Jpeg.h"
#include "PixelOps.h"

#include <cstring>
#include <new>

using namespace velm::imk;

namespace {

// Looks up the instance, runs the operation on it and turns every exception into a code:
// ImkFailure gives its own code, bad_alloc gives out of memory, and anything else gives
// IMK_ERROR_EXCEPTION. No exception crosses the C boundary, and the shared_ptr copy keeps the
// instance alive for the length of the call.
template <class Operation>
int32_t guarded(void* instance, Operation&& operation)
{
    try {
        std::shared_ptr<ImageKit> kit = InstanceRegistry::find(instance);
        // An unknown or removed handle returns before the operation runs.
        if (!kit)
            return IMK_ERROR_INVALID_HANDLE;
        operation(*kit);
        return IMK_OK;
    } catch (const ImkFailure& failure) {
        return failure.code();
    } catch (const std::bad_alloc&) {
        return IMK_ERROR_OUT_OF_MEMORY;
    } catch (...) {
        return IMK_ERROR_EXCEPTION;
    }
}

// Output pointers are reset before any work, so a failing call leaves zero or null in them rather
// than old values. Null output pointers are skipped.
template <class T>
void clear(T* out)
{
    if (out)
        *out = T{};
}

// Optional outputs: written only when the caller passed a pointer.
template <class T>
void setIfWanted(T* out, T value)
{
    if (out)
        *out = value;
}

void requireArgument(bool condition)
{
    failUnless(condition, IMK_ERROR_INVALID_ARGUMENT);
}

// The size is checked before the pointer, so a bad size reports through checkCallerSize even when
// pixels is null.
DibView dibOf(PixelLayout layout, int32_t width, int32_t height, const void* pixels)
{
    checkCallerSize(width, height);
    requireArgument(pixels != nullptr);
    return {static_cast<const uint8_t*>(pixels), width, height, layout};
}

// A caller's bitmap: a known layout, a size within bounds, pixels present.
DibView callerDib(int32_t layoutCode, int32_t width, int32_t height, const void* pixels)
{
    return dibOf(layoutFromCode(layoutCode), width, height, pixels);
}

// The same for the encoders, which also take bilevel bitmaps.
DibView dibToEncode(int32_t layoutCode, int32_t width, int32_t height, const void* pixels)
{
    return dibOf(encoderLayoutFromCode(layoutCode), width, height, pixels);
}

// Null data or a zero length is an invalid argument. The length itself travels separately to the
// decoder.
const uint8_t* callerBytes(const void* data, uint32_t length)
{
    requireArgument(data != nullptr && length > 0);
    return static_cast<const uint8_t*>(data);
}

// Ownership of the pixels passes to the caller, who must free them with UTK_Free. The Bitmap is
// left holding nothing.
void handOut(Bitmap& bitmap, void** out)
{
    *out = bitmap.release();
}

// width, height and dib are required, and their callers check them first. format, bits and xdpi
// are optional, and only the x resolution is reported.
void handOutDecoded(DecodedImage& image, int32_t* format, int32_t* width, int32_t* height, int32_t* bits, int32_t* xdpi,
                    void** dib)
{
    setIfWanted(format, image.format);
    *width = image.bitmap.width();
    *height = image.bitmap.height();
    setIfWanted(bits, image.bitsPerPixel);
    setIfWanted(xdpi, image.resolution.x);
    handOut(image.bitmap, dib);
}

void handOutDescription(const JpegDescription& description, int32_t* width, int32_t* height, int32_t* xdpi,
                        int32_t* ydpi)
{
    setIfWanted(width, description.width);
    setIfWanted(height, description.height);
    setIfWanted(xdpi, description.resolution.x);
    setIfWanted(ydpi, description.resolution.y);
}

}  // namespace

extern "C" {

// A new ImageKit is registered, and its handle is what later calls pass as instance. Any failure
// gives null instead of throwing across the C boundary.
IMK_API void* IMK_Create(void)
{
    try {
        return InstanceRegistry::add(std::make_shared<ImageKit>());
    } catch (...) {
        return nullptr;
    }
}

IMK_API int32_t IMK_Startup(void* instance)
{
    // Startup and Cleanup do no work beyond checking that the handle is valid.
    return guarded(instance, [](ImageKit&) {});
}

IMK_API int32_t IMK_Cleanup(void* instance)
{
    return guarded(instance, [](ImageKit&) {});
}

// Removing a handle that is already gone, such as on a second delete, gives invalid handle.
IMK_API int32_t IMK_Delete(void* instance)
{
    try {
        return InstanceRegistry::remove(instance) ? IMK_OK : IMK_ERROR_INVALID_HANDLE;
    } catch (...) {
        return IMK_ERROR_EXCEPTION;
    }
}

// Needs no instance; null for codes that have no text.
IMK_API const char16_t* IMK_GetErrorStr(int32_t code)
{
    return errorText(code);
}

IMK_API int32_t IMK_SetDecodeLimits(void* instance, int32_t maxSide, int32_t maxMegapixels)
{
    return guarded(instance, [&](ImageKit& kit) { kit.setDecodeLimits(maxSide, maxMegapixels); });
}

IMK_API int32_t IMK_JPEG_To_DIB(void* instance, const void* data, uint32_t length, int32_t layout, int32_t* width,
                                int32_t* height, void** dib)
{
    // Clearing happens outside guarded, so even an invalid handle leaves the outputs zeroed.
    clear(width), clear(height), clear(dib);
    return guarded(instance, [&](ImageKit& kit) {
        requireArgument(width && height && dib);
        // layoutFromCode rejects the bilevel layout, because decoders cannot produce it.
        Bitmap bitmap = kit.decodeJpeg(callerBytes(data, length), length, layoutFromCode(layout));
        *width = bitmap.width();
        *height = bitmap.height();
        handOut(bitmap, dib);
    });
}

IMK_API int32_t IMK_JPEG_To_DIB_Scaled(void* instance, const void* data, uint32_t length, int32_t layout,
                                       int32_t minWidth, int32_t minHeight, int32_t* width, int32_t* height, void** dib)
{
    clear(width), clear(height), clear(dib);
    return guarded(instance, [&](ImageKit& kit) {
        // Minimum sizes may be 0 but not negative.
        requireArgument(width && height && dib && minWidth >= 0 && minHeight >= 0);
        Bitmap bitmap =
            kit.decodeJpegAtLeast(callerBytes(data, length), length, layoutFromCode(layout), minWidth, minHeight);
        *width = bitmap.width();
        *height = bitmap.height();
        handOut(bitmap, dib);
    });
}

IMK_API int32_t IMK_JPEG_Size(void* instance, const void* data, uint32_t length, int32_t* width, int32_t* height)
{
    clear(width), clear(height);
    return guarded(instance, [&](ImageKit&) {
        requireArgument(width && height);
        // Only the header is read; no pixels are decoded and no instance state is used.
        const JpegHeader header = readJpegHeader(callerBytes(data, length), length);
        *width = header.width;
        *height = header.height;
    });
}

IMK_API int32_t IMK_STREAM_To_DIB(void* instance, const void* data, uint32_t length, int32_t* format, int32_t* width,
                                  int32_t* height, int32_t* bits, int32_t* xdpi, void** dib)
{
    clear(format), clear(width), clear(height), clear(bits), clear(xdpi), clear(dib);
    return guarded(instance, [&](ImageKit& kit) {
        requireArgument(width && height && dib);
        // The format is detected from the data, and the result is always handed out through
        // handOutDecoded.
        DecodedImage image = kit.decodeStream(callerBytes(data, length), length);
        handOutDecoded(image, format, width, height, bits, xdpi, dib);
    });
}

IMK_API int32_t IMK_IMAGE_To_DIB(void* instance, const char16_t* path, int32_t* format, int32_t* width, int32_t* height,
                                 int32_t* bits, int32_t* xdpi, void** dib)
{
    clear(format), clear(width), clear(height), clear(bits), clear(xdpi), clear(dib);
    return guarded(instance, [&](ImageKit& kit) {
        requireArgument(width && height && dib);
        DecodedImage image = kit.decodeFile(path);
        handOutDecoded(image, format, width, height, bits, xdpi, dib);
    });
}

IMK_API int32_t IMK_DIB_To_JPEG(void* instance, int32_t layout, int32_t width, int32_t height, const void* dib,
                                int32_t quality, int32_t xdpi, int32_t ydpi, void** data, uint32_t* length)
{
    clear(data), clear(length);
    return guarded(instance, [&](ImageKit&) {
        requireArgument(data && length);
        const DibView view = dibToEncode(layout, width, height, dib);
        const std::vector<uint8_t> bytes =
            encodeJpeg(view, jpegQualityFromCaller(quality), resolutionFromCaller(xdpi, ydpi));
        // The caller frees the result with UTK_Free, so the encoded bytes are copied into a UTK
        // block rather than handed out from the vector.
        CallerBuffer out = allocateCallerBuffer(bytes.size());
        std::memcpy(out.get(), bytes.data(), bytes.size());
        *length = static_cast<uint32_t>(bytes.size());
        *data = out.release();
    });
}

IMK_API int32_t IMK_DIB_To_JPEG_EX(void* instance, int32_t layout, int32_t width, int32_t height, const void* dib,
                                   const char16_t* path, int32_t quality, int32_t xdpi, int32_t ydpi)
{
    return guarded(instance, [&](ImageKit&) {
        ImageKit::writeJpeg(dibToEncode(layout, width, height, dib), path, jpegQualityFromCaller(quality),
                            resolutionFromCaller(xdpi, ydpi));
    });
}

IMK_API int32_t IMK_DIB_To_BMP(void* instance, int32_t layout, int32_t width, int32_t height, const void* dib,
                               const char16_t* path, int32_t xdpi, int32_t ydpi)
{
    return guarded(instance, [&](ImageKit&) {
        ImageKit::writeBmp(dibToEncode(layout, width, height, dib), path, resolutionFromCaller(xdpi, ydpi));
    });
}

IMK_API int32_t IMK_DIB_To_PNG(void* instance, int32_t layout, int32_t width, int32_t height, const void* dib,
                               const char16_t* path, int32_t xdpi, int32_t ydpi)
{
    return guarded(instance, [&](ImageKit&) {
        ImageKit::writePng(dibToEncode(layout, width, height, dib), path, resolutionFromCaller(xdpi, ydpi));
    });
}

IMK_API int32_t IMK_DIB_To_TIFF(void* instance, int32_t layout, int32_t width, int32_t height, const void* dib,
                                const char16_t* path, int32_t compression, int32_t xdpi, int32_t ydpi)
{
    return guarded(instance, [&](ImageKit&) {
        // The compression code is mapped before the DIB is checked, so a bad scheme reports its
        // own error first.
        const TiffCompression scheme = tiffCompressionFromCode(compression);
        ImageKit::writeTiff(dibToEncode(layout, width, height, dib), path, scheme, resolutionFromCaller(xdpi, ydpi));
    });
}

IMK_API int32_t IMK_IMAGE_To_PDF(void* instance, const char16_t* imagePath, int32_t quality, const char16_t* pdfPath)
{
    return guarded(instance, [&](ImageKit& kit) {
        // An empty or null PDF path is rejected before any work is done.
        requireArgument(pdfPath && pdfPath[0]);
        kit.imageToPdf(imagePath, jpegQualityFromCaller(quality), pdfPath);
    });
}

IMK_API int32_t IMK_JPEG_To_PDF(void* instance, const void* data, uint32_t length, const char16_t* pdfPath)
{
    return guarded(instance, [&](ImageKit&) {
        requireArgument(pdfPath && pdfPath[0]);
        ImageKit::jpegToPdf(callerBytes(data, length), length, pdfPath);
    });
}

IMK_API int32_t IMK_JPEG_EXIF(void* instance, const void* data, uint32_t length, int32_t* width, int32_t* height,
                              int32_t* xdpi, int32_t* ydpi)
{
    clear(width), clear(height), clear(xdpi), clear(ydpi);
    return guarded(instance, [&](ImageKit&) {
        // Every output of the EXIF calls is optional; describeJpeg alone decides whether the call
        // fails.
        handOutDescription(describeJpeg(callerBytes(data, length), length), width, height, xdpi, ydpi);
    });
}

IMK_API int32_t IMK_IMAGE_EXIF(void* instance, const char16_t* path, int32_t* width, int32_t* height, int32_t* xdpi,
                               int32_t* ydpi)
{
    clear(width), clear(height), clear(xdpi), clear(ydpi);
    return guarded(instance,
                   [&](ImageKit&) { handOutDescription(ImageKit::describeJpegFile(path), width, height, xdpi, ydpi); });
}

IMK_API int32_t IMK_RGB_SCALE(void* instance, int32_t width, int32_t height, const void* dib, int32_t newWidth,
                              int32_t newHeight, void** out, int32_t filter)
{
    clear(out);
    return guarded(instance, [&](ImageKit&) {
        requireArgument(out != nullptr);
        // The input is always read as BGR, whatever layout the caller's data has.
        Bitmap scaled =
            scaleBgr(callerDib(IMK_LAYOUT_BGR, width, height, dib), newWidth, newHeight, scaleFilterFromCode(filter));
        handOut(scaled, out);
    });
}

IMK_API int32_t IMK_DIB_CLIP(void* instance, int32_t layout, int32_t width, int32_t height, const void* dib, int32_t x,
                             int32_t y, int32_t clipWidth, int32_t clipHeight, void** out)
{
    clear(out);
    return guarded(instance, [&](ImageKit&) {
        requireArgument(out != nullptr);
        Bitmap clip = clipRect(callerDib(layout, width, height, dib), x, y, clipWidth, clipHeight);
        handOut(clip, out);
    });
}

IMK_API int32_t IMK_GRAY_To_RGB(void* instance, int32_t width, int32_t height, const void* gray, void** out)
{
    clear(out);
    return guarded(instance, [&](ImageKit&) {
        requireArgument(out != nullptr);
        // The input is read as 8-bit grey and comes back as a new BGR bitmap.
        Bitmap bgr = toBgr(callerDib(IMK_LAYOUT_GREY, width, height, gray));
        handOut(bgr, out);
    });
}

IMK_API int32_t IMK_Background_White_To_Transparent(void* instance, int32_t width, int32_t height, int32_t threshold,
                                                    const void* dib, void** out)
{
    clear(out);
    return guarded(instance, [&](ImageKit&) {
        // The threshold must be 0 to 255, and 0 selects kDefaultWhiteThreshold.
        requireArgument(out != nullptr && threshold >= 0 && threshold <= 255);
        Bitmap bgra = whiteToTransparent(callerDib(IMK_LAYOUT_BGR, width, height, dib),
                                         threshold == 0 ? kDefaultWhiteThreshold : threshold);
        handOut(bgra, out);
    });
}

}  // extern "C"
