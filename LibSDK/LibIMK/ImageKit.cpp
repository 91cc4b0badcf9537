/*
 * Implements the per-instance image operations behind the C exports, and the registry that maps
 * opaque handles to live instances. Each decode first copies the instance's size limits under its
 * mutex, then runs the codec with std::bad_alloc turned into IMK_ERROR_DECODE_MEMORY. File
 * operations read or write whole files through FileIO. The PDF paths either embed JPEG bytes
 * unchanged, or decode, re-encode to JPEG and wrap the result. The registry holds a shared_ptr per
 * handle, so an instance found by a call stays alive even if it is removed meanwhile.
 */
#include "ImageKit.h"

#include "Bmp.h"
#include "FileIO.h"
#include "Jpeg.h"
#include "Pdf.h"
#include "Png.h"

#include <new>
#include <unordered_map>

namespace velm::imk {
namespace {

constexpr int32_t kDefaultJpegQuality = 85;

// Runs decode and returns its result, rethrowing an allocation failure as IMK_ERROR_DECODE_MEMORY.
// Other exceptions, including IMK codes thrown inside, pass through unchanged.
template <class Decode>
auto withDecodeMemoryCode(Decode&& decode)
{
    try {
        return decode();
    } catch (const std::bad_alloc&) {
        fail(IMK_ERROR_DECODE_MEMORY);
    }
}

DecodedImage decodeJpegStream(const uint8_t* data, size_t size, const SizeLimits& limits)
{
    // decodeJpeg fills header, whose component count gives the bit depth: 3 components report 24
    // and 1 reports 8. The resolution comes from describeJpeg rather than from the header's JFIF
    // fields.
    JpegHeader header;
    Bitmap bitmap = decodeJpeg(data, size, PixelLayout::Bgr24, limits, &header);
    return {std::move(bitmap), IMK_FORMAT_JPEG, 8 * header.components, describeJpeg(data, size).resolution};
}

}  // namespace

// Maps 0 to kDefaultJpegQuality (85) and passes 1..100 through. Anything else throws
// IMK_ERROR_INVALID_ARGUMENT.
int32_t jpegQualityFromCaller(int32_t quality)
{
    failUnless(quality >= 0 && quality <= 100, IMK_ERROR_INVALID_ARGUMENT);
    return quality == 0 ? kDefaultJpegQuality : quality;
}

void ImageKit::setDecodeLimits(int32_t maxSide, int32_t maxMegapixels)
{
    constexpr int64_t kMegapixel = 1'000'000;
    // The pixel count is formed in 64 bits through kMegapixel, so 12 megapixels becomes 12,000,000
    // with no 32-bit overflow. Arguments are checked before the lock is taken, and a refused call
    // leaves the old limits in place.
    failUnless(maxSide >= 1 && maxSide <= SizeLimits::kMaxSide && maxMegapixels >= 1 &&
                   maxMegapixels * kMegapixel <= SizeLimits::kMaxPixels,
               IMK_ERROR_INVALID_ARGUMENT);
    std::lock_guard<std::mutex> lock(mutex_);
    limits_ = {maxSide, maxMegapixels * kMegapixel};
}

SizeLimits ImageKit::decodeLimits() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return limits_;
}

Bitmap ImageKit::decodeJpeg(const uint8_t* data, size_t size, PixelLayout layout) const
{
    // The limits are copied once, so a concurrent setDecodeLimits cannot change them mid-decode,
    // and the mutex is not held while decoding.
    const SizeLimits limits = decodeLimits();
    return withDecodeMemoryCode([&] { return velm::imk::decodeJpeg(data, size, layout, limits); });
}

Bitmap ImageKit::decodeJpegAtLeast(const uint8_t* data, size_t size, PixelLayout layout, int32_t minWidth,
                                   int32_t minHeight) const
{
    const SizeLimits limits = decodeLimits();
    return withDecodeMemoryCode(
        [&] { return velm::imk::decodeJpegAtLeast(data, size, layout, limits, minWidth, minHeight); });
}

DecodedImage ImageKit::decodeStream(const uint8_t* data, size_t size) const
{
    const SizeLimits limits = decodeLimits();
    // Formats are tried in this order by their leading bytes. The first match decides, and no
    // other decoder is tried if that one fails. Data matching none throws
    // IMK_ERROR_UNSUPPORTED_FORMAT.
    return withDecodeMemoryCode([&] {
        if (looksLikeJpeg(data, size))
            return decodeJpegStream(data, size, limits);
        if (looksLikePng(data, size))
            return decodePng(data, size, limits);
        if (looksLikeBmp(data, size))
            return decodeBmp(data, size, limits);
        if (looksLikeTiff(data, size))
            return decodeTiff(data, size, limits);
        fail(IMK_ERROR_UNSUPPORTED_FORMAT);
    });
}

DecodedImage ImageKit::decodeFile(const char16_t* path) const
{
    // The whole file stays in memory while it decodes; read errors surface as readWholeFile's
    // codes.
    const std::vector<uint8_t> bytes = readWholeFile(path);
    return decodeStream(bytes.data(), bytes.size());
}

void ImageKit::writeJpeg(const DibView& dib, const char16_t* path, int32_t quality, Resolution resolution)
{
    // Encoding finishes before the file is opened, so an encode failure leaves any existing file
    // untouched.
    const std::vector<uint8_t> bytes = encodeJpeg(dib, quality, resolution);
    writeWholeFile(path, bytes.data(), bytes.size(), IMK_ERROR_FILE_WRITE);
}

void ImageKit::writeBmp(const DibView& dib, const char16_t* path, Resolution resolution)
{
    const std::vector<uint8_t> bytes = encodeBmp(dib, resolution);
    writeWholeFile(path, bytes.data(), bytes.size(), IMK_ERROR_FILE_WRITE);
}

void ImageKit::writePng(const DibView& dib, const char16_t* path, Resolution resolution)
{
    const std::vector<uint8_t> bytes = encodePng(dib, resolution);
    writeWholeFile(path, bytes.data(), bytes.size(), IMK_ERROR_FILE_WRITE);
}

void ImageKit::writeTiff(const DibView& dib, const char16_t* path, TiffCompression compression, Resolution resolution)
{
    const std::vector<uint8_t> bytes = encodeTiff(dib, compression, resolution);
    writeWholeFile(path, bytes.data(), bytes.size(), IMK_ERROR_FILE_WRITE);
}

void ImageKit::imageToPdf(const char16_t* imagePath, int32_t quality, const char16_t* pdfPath) const
{
    const std::vector<uint8_t> bytes = readWholeFile(imagePath);
    // A JPEG is embedded as read, without decoding, so quality plays no part for it.
    if (looksLikeJpeg(bytes.data(), bytes.size())) {
        jpegToPdf(bytes.data(), bytes.size(), pdfPath);
        return;
    }
    // Other formats are decoded under the instance's limits, then re-encoded at quality. The
    // image's own resolution is used both for the JFIF fields and for the page size.
    const DecodedImage image = decodeStream(bytes.data(), bytes.size());
    const std::vector<uint8_t> jpeg = encodeJpeg(image.bitmap.view(), quality, image.resolution);
    const PageSize page = pageSizeFor(image.bitmap.width(), image.bitmap.height(), image.resolution);
    const std::vector<uint8_t> pdf = pdfFromJpeg(jpeg.data(), jpeg.size(), page);
    writeWholeFile(pdfPath, pdf.data(), pdf.size(), IMK_ERROR_PDF_WRITE);
}

void ImageKit::jpegToPdf(const uint8_t* data, size_t size, const char16_t* pdfPath)
{
    const JpegDescription jpeg = describeJpeg(data, size);
    // readJpegHeader throws IMK_ERROR_NOT_JPEG or IMK_ERROR_JPEG_HEADER before anything is
    // written.
    const JpegHeader frame = readJpegHeader(data, size);
    // The page follows the pixels actually embedded, whatever EXIF claims.
    const PageSize page = pageSizeFor(frame.width, frame.height, jpeg.resolution);
    const std::vector<uint8_t> pdf = pdfFromJpeg(data, size, page);
    writeWholeFile(pdfPath, pdf.data(), pdf.size(), IMK_ERROR_PDF_WRITE);
}

JpegDescription ImageKit::describeJpegFile(const char16_t* path)
{
    const std::vector<uint8_t> bytes = readWholeFile(path);
    return describeJpeg(bytes.data(), bytes.size());
}

namespace {

// Handle-to-instance map; every access goes through mutex.
struct Registry {
    std::mutex mutex;
    std::unordered_map<void*, std::shared_ptr<ImageKit>> instances;
};

Registry& registry()
{
    static Registry* instance = new Registry;  // never destroyed: exports may run during exit
    return *instance;
}

}  // namespace

// The handle is the instance's own address. If that address is already present, emplace leaves the
// existing entry alone.
void* InstanceRegistry::add(std::shared_ptr<ImageKit> kit)
{
    Registry& all = registry();
    std::lock_guard<std::mutex> lock(all.mutex);
    void* handle = kit.get();
    all.instances.emplace(handle, std::move(kit));
    return handle;
}

std::shared_ptr<ImageKit> InstanceRegistry::find(void* handle)
{
    Registry& all = registry();
    std::lock_guard<std::mutex> lock(all.mutex);
    auto found = all.instances.find(handle);
    // An unknown handle yields nullptr. A found one is returned as a shared_ptr copy, which keeps
    // the instance alive after the lock is released.
    return found == all.instances.end() ? nullptr : found->second;
}

bool InstanceRegistry::remove(void* handle)
{
    Registry& all = registry();
    std::lock_guard<std::mutex> lock(all.mutex);
    // Returns false for a handle never added or already removed. The instance is destroyed only
    // when the last shared_ptr obtained from find is gone.
    return all.instances.erase(handle) == 1;
}

}  // namespace velm::imk
