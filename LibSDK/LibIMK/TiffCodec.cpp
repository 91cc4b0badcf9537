/*
 * Decodes the first TIFF image from a byte buffer into 24-bit BGR and encodes DIBs into a TIFF
 * byte vector, with libtiff reading and writing through callbacks on a MemoryFile. openMemory ties
 * those callbacks and the error handler to the same MemoryFile, so libtiff errors set its failed
 * flag, which callers check alongside return values. Decoding goes through libtiff's RGBA raster
 * and lays premultiplied pixels over white. Encoding settles the compression with compressionFor,
 * derives the sample layout with shapeFor and writes the tags in describeImage, then converts each
 * row with fileRow before TIFFWriteScanline.
 */
#include "Tiff.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include <tiffio.h>

namespace velm::imk {
namespace {

constexpr int kTiffJpegQuality = 85;
// Strips of JPEG-compressed YCbCr must be whole 2x2-subsampled MCUs.
constexpr uint32_t kJpegStripRowMultiple = 16;

// A TIFF file in memory: read from a caller's bytes or written to a vector.
struct MemoryFile {
    // decodeTiff sets only source and encodeTiff only sink. size is the logical file length, and
    // offset is the current position.
    const uint8_t* source = nullptr;
    std::vector<uint8_t>* sink = nullptr;
    toff_t size = 0;
    toff_t offset = 0;
    bool failed = false;  // libtiff reported an error
};

MemoryFile& fileOf(thandle_t handle)
{
    return *static_cast<MemoryFile*>(handle);
}

tmsize_t readMemory(thandle_t handle, void* buffer, tmsize_t count)
{
    MemoryFile& file = fileOf(handle);
    // A writing file has no source, and reads at or past the end return 0 bytes. A read that runs
    // into the end copies only what remains.
    if (!file.source || count < 0 || file.offset >= file.size)
        return 0;
    toff_t available = std::min<toff_t>(static_cast<toff_t>(count), file.size - file.offset);
    std::memcpy(buffer, file.source + file.offset, available);
    file.offset += available;
    return static_cast<tmsize_t>(available);
}

tmsize_t writeMemory(thandle_t handle, void* buffer, tmsize_t count)
{
    MemoryFile& file = fileOf(handle);
    if (!file.sink || count < 0)
        return -1;
    try {
        // A write may land past the current end after a seek. resize fills the gap with zeros, and
        // size grows to the furthest byte written. A failed allocation is reported to libtiff as
        // -1.
        toff_t end = file.offset + static_cast<toff_t>(count);
        if (end > file.sink->size())
            file.sink->resize(end);
        std::memcpy(file.sink->data() + file.offset, buffer, static_cast<size_t>(count));
        file.offset = end;
        file.size = std::max(file.size, end);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    return count;
}

toff_t seekMemory(thandle_t handle, toff_t offset, int whence)
{
    MemoryFile& file = fileOf(handle);
    // Any whence other than SEEK_CUR or SEEK_END counts from 0, as SEEK_SET does.
    toff_t base = whence == SEEK_CUR ? file.offset : whence == SEEK_END ? file.size : 0;
    toff_t target = base + offset;
    // Past the end is allowed (a write there fills the gap); wrapping around is not.
    if (whence != SEEK_SET && target < base)
        return static_cast<toff_t>(-1);
    file.offset = target;
    return target;
}

// Closing leaves the bytes alone: the source belongs to the caller, and the sink is the vector
// that encodeTiff returns.
int closeMemory(thandle_t)
{
    return 0;
}
toff_t sizeOfMemory(thandle_t handle)
{
    return fileOf(handle).size;
}
// Reporting no mapping leaves libtiff to read through readMemory.
int mapNothing(thandle_t, void**, toff_t*)
{
    return 0;
}
void unmapNothing(thandle_t, void*, toff_t) {}

// Only the flag is recorded; the message is dropped.
int noteError(TIFF*, void* user, const char*, const char*, va_list)
{
    static_cast<MemoryFile*>(user)->failed = true;
    return 1;  // handled: keep the process-wide handler (stderr) out of it
}

int ignoreWarning(TIFF*, void*, const char*, const char*, va_list)
{
    return 1;
}

struct TiffCloser {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
using TiffHandle = std::unique_ptr<TIFF, TiffCloser>;

// The returned handle closes the TIFF when destroyed, and file must outlive it because every
// callback and the error handler point at it. A null result means either the options or the open
// failed.
TiffHandle openMemory(MemoryFile& file, const char* mode)
{
    std::unique_ptr<TIFFOpenOptions, void (*)(TIFFOpenOptions*)> options(TIFFOpenOptionsAlloc(), TIFFOpenOptionsFree);
    if (!options)
        return nullptr;
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), noteError, &file);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), ignoreWarning, &file);
    return TiffHandle(TIFFClientOpenExt("memory", mode, &file, readMemory, writeMemory, seekMemory, closeMemory,
                                        sizeOfMemory, mapNothing, unmapNothing, options.get()));
}

// TIFF stores resolution per unit, so both values are turned into pixels per metre for
// dpiFromPixelsPerMetre; 300 per inch becomes 300 / 0.0254, about 11811. A missing unit is read
// through TIFFGetFieldDefaulted, and any unit other than inch or centimetre gives no resolution.
Resolution readResolution(TIFF* tiff)
{
    float x = 0, y = 0;
    uint16_t unit = RESUNIT_INCH;
    if (!TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &x) || !TIFFGetField(tiff, TIFFTAG_YRESOLUTION, &y))
        return {};
    TIFFGetFieldDefaulted(tiff, TIFFTAG_RESOLUTIONUNIT, &unit);
    if (unit == RESUNIT_INCH)
        return {dpiFromPixelsPerMetre(x / 0.0254), dpiFromPixelsPerMetre(y / 0.0254)};
    if (unit == RESUNIT_CENTIMETER)
        return {dpiFromPixelsPerMetre(x * 100.0), dpiFromPixelsPerMetre(y * 100.0)};
    return {};
}

// libtiff's RGBA raster holds premultiplied alpha, so laying it over white
// is adding the missing coverage.
uint8_t premultipliedOverWhite(uint32_t colour, uint32_t alpha)
{
    // Colour 100 at alpha 128 gives 100 + 127 = 227. Full alpha leaves the colour as it is, and
    // zero alpha (colour 0) gives white.
    return static_cast<uint8_t>(std::min<uint32_t>(255, colour + (255 - alpha)));
}

// The fields of a written image that depend on layout and compression.
struct TiffShape {
    uint16_t samples;
    uint16_t bits;
    uint16_t photometric;
    bool alpha;
};

// JPEG cannot hold 1 bit a pixel; a bilevel page is compressed as a fax.
TiffCompression compressionFor(PixelLayout layout, TiffCompression asked)
{
    return layout == PixelLayout::Bilevel1 && asked == TiffCompression::Jpeg ? TiffCompression::CcittG4 : asked;
}

// The checks run in order. G4 makes any layout 1-bit MINISWHITE, and otherwise a bilevel DIB stays
// 1-bit MINISBLACK. Grey stays 8-bit even under JPEG, and JPEG colour is YCbCr without alpha. BGRA
// comes next, then the RGB default.
TiffShape shapeFor(PixelLayout layout, TiffCompression compression)
{
    if (compression == TiffCompression::CcittG4)
        return {1, 1, PHOTOMETRIC_MINISWHITE, false};
    if (layout == PixelLayout::Bilevel1)
        return {1, 1, PHOTOMETRIC_MINISBLACK, false};
    if (layout == PixelLayout::Grey8)
        return {1, 8, PHOTOMETRIC_MINISBLACK, false};
    if (compression == TiffCompression::Jpeg)
        return {3, 8, PHOTOMETRIC_YCBCR, false};
    if (layout == PixelLayout::Bgra32)
        return {4, 8, PHOTOMETRIC_RGB, true};
    return {3, 8, PHOTOMETRIC_RGB, false};
}

uint16_t libtiffCompression(TiffCompression compression)
{
    switch (compression) {
    case TiffCompression::CcittG4:
        return COMPRESSION_CCITTFAX4;
    case TiffCompression::Lzw:
        return COMPRESSION_LZW;
    case TiffCompression::Jpeg:
        return COMPRESSION_JPEG;
    case TiffCompression::None:
        break;
    }
    return COMPRESSION_NONE;
}

bool describeImage(TIFF* tiff, const DibView& dib, TiffCompression compression, const TiffShape& shape,
                   Resolution resolution)
{
    bool ok = TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(dib.width)) &&
              TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(dib.height)) &&
              TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, shape.samples) &&
              TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, shape.bits) &&
              TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
              TIFFSetField(tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT) &&
              TIFFSetField(tiff, TIFFTAG_COMPRESSION, libtiffCompression(compression)) &&
              TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, shape.photometric);
    if (ok && shape.alpha) {
        uint16_t extra = EXTRASAMPLE_UNASSALPHA;
        ok = TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, &extra);
    }
    // The horizontal predictor needs whole bytes a sample.
    if (ok && compression == TiffCompression::Lzw && shape.bits == 8)
        ok = TIFFSetField(tiff, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    if (ok && compression == TiffCompression::Jpeg) {
        ok = TIFFSetField(tiff, TIFFTAG_JPEGQUALITY, kTiffJpegQuality);
        // In RGB colour mode libtiff takes RGB scanlines and converts them to YCbCr itself, so
        // fileRow hands over plain RGB.
        if (ok && shape.photometric == PHOTOMETRIC_YCBCR)
            ok = TIFFSetField(tiff, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    }
    if (ok && resolution.present())
        ok = TIFFSetField(tiff, TIFFTAG_XRESOLUTION, static_cast<float>(resolution.x)) &&
             TIFFSetField(tiff, TIFFTAG_YRESOLUTION, static_cast<float>(resolution.y)) &&
             TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    uint32_t rowsPerStrip = TIFFDefaultStripSize(tiff, 0);
    // For JPEG the default strip height is rounded down to a multiple of 16 and kept at 16 or
    // more, so 21 becomes 16, 40 becomes 32 and 8 becomes 16.
    if (compression == TiffCompression::Jpeg)
        rowsPerStrip = std::max(kJpegStripRowMultiple, rowsPerStrip / kJpegStripRowMultiple * kJpegStripRowMultiple);
    // rowsPerStrip is set only if every earlier field succeeded.
    return ok && TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
}

// One DIB row in the sample order of the shape.
void fileRow(const DibView& dib, int32_t y, const TiffShape& shape, uint8_t* grey, uint8_t* out)
{
    // grey must hold width bytes and out must fit the widest form, 4 bytes a pixel; encodeTiff
    // supplies both as scratch buffers.
    const uint8_t* source = dib.row(y);
    if (shape.bits == 1 && dib.layout == PixelLayout::Bilevel1) {
        // Its own bits: 1 is white, as MINISBLACK reads them; MINISWHITE
        // (the fax form) the other way round.
        const size_t bytes = (static_cast<size_t>(dib.width) + 7) / 8;
        for (size_t i = 0; i < bytes; ++i)
            out[i] = shape.photometric == PHOTOMETRIC_MINISWHITE ? static_cast<uint8_t>(~source[i]) : source[i];
    } else if (shape.bits == 1) {
        // Reached for a non-bilevel DIB under G4. A grey value below 128 sets the bit, which
        // MINISWHITE reads as black, and bits fill from the most significant end, so x = 9 sets
        // 0x40 in byte 1.
        rowToGrey(source, dib.layout, dib.width, grey);
        std::memset(out, 0, (static_cast<size_t>(dib.width) + 7) / 8);
        for (int32_t x = 0; x < dib.width; ++x)
            if (grey[x] < 128)
                out[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    } else if (shape.samples == 1) {
        rowToGrey(source, dib.layout, dib.width, out);
    } else if (shape.alpha) {
        // RGBA with unassociated alpha: B and R swap places, and alpha is copied unchanged.
        for (int32_t x = 0; x < dib.width; ++x, source += 4, out += 4) {
            out[0] = source[2];
            out[1] = source[1];
            out[2] = source[0];
            out[3] = source[3];
        }
    } else {
        rowToRgb(source, dib.layout, dib.width, out);
    }
}

}  // namespace

TiffCompression tiffCompressionFromCode(int32_t code)
{
    switch (code) {
    case IMK_TIFF_NONE:
        return TiffCompression::None;
    case IMK_TIFF_CCITT_G4:
        return TiffCompression::CcittG4;
    case IMK_TIFF_LZW:
        return TiffCompression::Lzw;
    case IMK_TIFF_JPEG:
        return TiffCompression::Jpeg;
    default:
        fail(IMK_ERROR_UNSUPPORTED_OUTPUT);
    }
}

bool looksLikeTiff(const uint8_t* data, size_t size)
{
    // The four header bytes for each byte order: II for little-endian and MM for big-endian, each
    // with 42 stored in that order.
    static const uint8_t kLittle[] = {'I', 'I', 42, 0};
    static const uint8_t kBig[] = {'M', 'M', 0, 42};
    return size >= 4 && (std::memcmp(data, kLittle, 4) == 0 || std::memcmp(data, kBig, 4) == 0);
}

DecodedImage decodeTiff(const uint8_t* data, size_t size, const SizeLimits& limits)
{
    MemoryFile file;
    file.source = data;
    file.size = size;
    // The m in the mode turns off memory mapping, so libtiff reads through readMemory.
    TiffHandle tiff = openMemory(file, "rm");
    failUnless(tiff != nullptr, IMK_ERROR_DECODE);

    uint32_t width = 0, height = 0;
    uint16_t bitsPerSample = 1, samplesPerPixel = 1;
    failUnless(
        TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width) && TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height),
        IMK_ERROR_DECODE);
    // The size limit is checked before the raster is allocated. Bit depth and sample count fall
    // back to libtiff's defaults when the tags are absent.
    failUnless(limits.allows(width, height), IMK_ERROR_DECODE_MEMORY);
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_BITSPERSAMPLE, &bitsPerSample);
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_SAMPLESPERPIXEL, &samplesPerPixel);
    char message[1024] = {};
    // Images that the RGBA reader cannot handle are rejected as an unsupported format before any
    // pixels are read.
    failUnless(TIFFRGBAImageOK(tiff.get(), message), IMK_ERROR_UNSUPPORTED_FORMAT);

    std::vector<uint32_t> raster(static_cast<size_t>(width) * height);
    failUnless(
        TIFFReadRGBAImageOriented(tiff.get(), width, height, raster.data(), ORIENTATION_TOPLEFT, 1) && !file.failed,
        IMK_ERROR_DECODE);

    Bitmap bitmap(static_cast<int32_t>(width), static_cast<int32_t>(height), PixelLayout::Bgr24,
                  IMK_ERROR_DECODE_MEMORY);
    for (int32_t y = 0; y < bitmap.height(); ++y) {
        // The raster is oriented top-left with one packed 32-bit pixel each. TIFFGetR, G, B and A
        // unpack it, and the bytes go out in B, G, R order.
        const uint32_t* in = raster.data() + static_cast<size_t>(y) * width;
        uint8_t* out = bitmap.row(y);
        for (uint32_t x = 0; x < width; ++x, out += 3) {
            uint32_t alpha = TIFFGetA(in[x]);
            out[0] = premultipliedOverWhite(TIFFGetB(in[x]), alpha);
            out[1] = premultipliedOverWhite(TIFFGetG(in[x]), alpha);
            out[2] = premultipliedOverWhite(TIFFGetR(in[x]), alpha);
        }
    }
    // The reported depth is bits per sample times samples per pixel, so 8-bit RGB gives 24.
    return {std::move(bitmap), IMK_FORMAT_TIFF, bitsPerSample * samplesPerPixel, readResolution(tiff.get())};
}

std::vector<uint8_t> encodeTiff(const DibView& dib, TiffCompression compression, Resolution resolution)
{
    std::vector<uint8_t> bytes;
    MemoryFile file;
    file.sink = &bytes;
    TiffHandle tiff = openMemory(file, "w");
    failUnless(tiff != nullptr, IMK_ERROR_ENCODE);

    // The compression actually used replaces the one requested, so shapeFor and describeImage see
    // G4 when JPEG is requested for a bilevel DIB.
    compression = compressionFor(dib.layout, compression);
    const TiffShape shape = shapeFor(dib.layout, compression);
    failUnless(describeImage(tiff.get(), dib, compression, shape, resolution), IMK_ERROR_ENCODE);
    std::vector<uint8_t> grey(static_cast<size_t>(dib.width));
    std::vector<uint8_t> row(static_cast<size_t>(dib.width) * 4);
    // Rows are written in order from 0, one scanline per call, reusing the same scratch buffers.
    for (int32_t y = 0; y < dib.height; ++y) {
        fileRow(dib, y, shape, grey.data(), row.data());
        failUnless(TIFFWriteScanline(tiff.get(), row.data(), static_cast<uint32_t>(y), 0) == 1, IMK_ERROR_ENCODE);
    }
    // A flush failure, or any error noted while writing, fails the encode.
    failUnless(TIFFFlush(tiff.get()) == 1 && !file.failed, IMK_ERROR_ENCODE);
    // The TIFF is closed while file and bytes are still alive, so no libtiff write touches bytes
    // after it is returned.
    tiff.reset();
    return bytes;
}

}  // namespace velm::imk
