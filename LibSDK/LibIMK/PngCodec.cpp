/*
 * Decodes PNG from a byte buffer into 24-bit BGR and encodes BGR, BGRA, grey or bilevel DIBs into
 * a byte vector, both through libpng with memory callbacks. PngReader::readHeader must run before
 * readBgraPixels, because it creates the libpng structs and reads the header that the pixel
 * transforms build on; decodePng checks the size limits between the two calls. PngWriter does the
 * whole encode in one write call, and its bytes are then moved out. A libpng failure lands in the
 * setjmp of the running method and becomes an error code, which the public functions pass to
 * failUnless.
 */
#include "Png.h"

#include <cstring>
#include <new>

#include <png.h>

// As with libjpeg, errors come back through longjmp to the jump point of the
// function that called libpng; those functions hold no C++ objects.

namespace velm::imk {
namespace {

constexpr size_t kPngSignatureSize = 8;
// Messages libpng carries to our error handler; never shown to callers.
constexpr char kTruncatedMessage[] = "truncated PNG data";
constexpr char kNoMemoryMessage[] = "out of memory";
constexpr char kRowSizeMessage[] = "unexpected row size";
// Ancillary chunks (text, ICC profiles...) are skipped past this size.
constexpr png_alloc_size_t kMaxChunkBytes = 8u << 20;

// libpng requires that an error handler not return. Jumping back to the armed setjmp turns each
// libpng error into that method's error return.
void jumpOnPngError(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void ignorePngWarning(png_structp, png_const_charp) {}

struct MemoryReader {
    const uint8_t* data;
    size_t size;
    size_t offset;
};

void readFromMemory(png_structp png, png_bytep out, png_size_t count)
{
    auto* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
    // offset never passes size, so size - offset cannot wrap. A short read is reported to libpng
    // as an error instead of being copied in part.
    if (count > reader->size - reader->offset)
        png_error(png, kTruncatedMessage);
    std::memcpy(out, reader->data + reader->offset, count);
    reader->offset += count;
}

void appendToVector(png_structp png, png_bytep data, png_size_t count)
{
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    // An allocation failure becomes a libpng error, so it unwinds by longjmp to PngWriter::write,
    // which returns IMK_ERROR_ENCODE, instead of sending an exception through libpng's C frames.
    try {
        out->insert(out->end(), data, data + count);
    } catch (const std::bad_alloc&) {
        png_error(png, kNoMemoryMessage);
    }
}

void flushNothing(png_structp) {}

// Over white: out = colour * alpha + 255 * (1 - alpha).
uint8_t overWhite(uint8_t colour, uint8_t alpha)
{
    // The +127 rounds to nearest. For example, colour 200 at alpha 128 gives (25600 + 32385 +
    // 127)/255 = 227, and alpha 0 gives 255 whatever the colour.
    return static_cast<uint8_t>((colour * alpha + 255u * (255u - alpha) + 127u) / 255u);
}

// Header values as stored in the file, before any transform, so bit depth and channel count
// describe the original encoding.
struct PngFacts {
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int bitDepth = 0;
    int channels = 0;
    Resolution resolution;
};

class PngReader {
public:
    explicit PngReader(const uint8_t* data, size_t size) : source_{data, size, 0} {}
    PngReader(const PngReader&) = delete;
    PngReader& operator=(const PngReader&) = delete;
    ~PngReader() { png_destroy_read_struct(&png_, &info_, nullptr); }

    int32_t readHeader(PngFacts& facts)
    {
        png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, jumpOnPngError, ignorePngWarning);
        if (!png_)
            return IMK_ERROR_DECODE_MEMORY;
        info_ = png_create_info_struct(png_);
        if (!info_)
            return IMK_ERROR_DECODE_MEMORY;
        // libpng errors raised up to the next setjmp, in readBgraPixels, come back here as
        // IMK_ERROR_DECODE. The creation failures above are reported earlier, as memory errors.
        if (setjmp(png_jmpbuf(png_)))
            return IMK_ERROR_DECODE;
        png_set_read_fn(png_, &source_, readFromMemory);
        // The size bound is checked by the caller, so every oversized image
        // gets the same code; libpng's own bound would give another.
        png_set_user_limits(png_, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
        png_set_chunk_malloc_max(png_, kMaxChunkBytes);
        png_read_info(png_, info_);
        facts.width = png_get_image_width(png_, info_);
        facts.height = png_get_image_height(png_, info_);
        facts.bitDepth = png_get_bit_depth(png_, info_);
        facts.channels = png_get_channels(png_, info_);
        png_uint_32 xPerUnit = 0, yPerUnit = 0;
        int unit = 0;
        // Only a metre unit is converted; a pHYs chunk with another unit, or no chunk at all,
        // leaves the resolution as default-constructed.
        if (png_get_pHYs(png_, info_, &xPerUnit, &yPerUnit, &unit) && unit == PNG_RESOLUTION_METER)
            facts.resolution = {dpiFromPixelsPerMetre(xPerUnit), dpiFromPixelsPerMetre(yPerUnit)};
        return IMK_OK;
    }

    // Every PNG becomes 8-bit BGRA rows: palette and low depths expanded,
    // 16 bits cut to 8, grey spread to colour, alpha added when absent.
    int32_t readBgraPixels(int32_t width, int32_t height, uint8_t* bgraPixels)
    {
        // The jump point is armed again because the one set in readHeader belongs to a frame that
        // has already returned.
        if (setjmp(png_jmpbuf(png_)))
            return IMK_ERROR_DECODE;
        png_set_expand(png_);
        png_set_strip_16(png_);
        png_set_gray_to_rgb(png_);
        png_set_add_alpha(png_, 0xFF, PNG_FILLER_AFTER);
        png_set_bgr(png_);
        int passes = png_set_interlace_handling(png_);
        png_read_update_info(png_, info_);
        // After the transforms each pixel must be exactly 4 bytes. A mismatch would overrun or
        // underfill the caller's width*4 rows, so it is raised as a decode error.
        if (png_get_rowbytes(png_, info_) != static_cast<size_t>(width) * 4)
            png_error(png_, kRowSizeMessage);
        // Interlaced images come in several passes over the whole image, so
        // the pixels are gathered in a full-size buffer.
        for (int pass = 0; pass < passes; ++pass)
            for (int32_t y = 0; y < height; ++y)
                png_read_row(png_, bgraPixels + static_cast<size_t>(y) * width * 4, nullptr);
        return IMK_OK;
    }

private:
    MemoryReader source_;
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
};

class PngWriter {
public:
    PngWriter() = default;
    PngWriter(const PngWriter&) = delete;
    PngWriter& operator=(const PngWriter&) = delete;
    ~PngWriter() { png_destroy_write_struct(&png_, &info_); }

    int32_t write(const DibView& dib, Resolution resolution)
    {
        // Allocation failures before the setjmp give IMK_ERROR_OUT_OF_MEMORY, and libpng errors
        // after it give IMK_ERROR_ENCODE.
        png_ = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, jumpOnPngError, ignorePngWarning);
        if (!png_)
            return IMK_ERROR_OUT_OF_MEMORY;
        info_ = png_create_info_struct(png_);
        if (!info_)
            return IMK_ERROR_OUT_OF_MEMORY;
        if (setjmp(png_jmpbuf(png_)))
            return IMK_ERROR_ENCODE;
        png_set_write_fn(png_, &bytes_, appendToVector, flushNothing);
        // Bilevel rows are written as 1-bit grey, and every other layout at 8 bits per channel
        // with the colour type from colourTypeOf.
        const int bitDepth = dib.layout == PixelLayout::Bilevel1 ? 1 : 8;
        png_set_IHDR(png_, info_, static_cast<png_uint_32>(dib.width), static_cast<png_uint_32>(dib.height), bitDepth,
                     colourTypeOf(dib.layout), PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        if (resolution.present())
            png_set_pHYs(png_, info_, pixelsPerMetreFromDpi(resolution.x), pixelsPerMetreFromDpi(resolution.y),
                         PNG_RESOLUTION_METER);
        png_write_info(png_, info_);
        // A bilevel row is already a 1-bit grey row: 0 black, 1 white.
        if (dib.layout == PixelLayout::Bgr24 || dib.layout == PixelLayout::Bgra32)
            png_set_bgr(png_);
        for (int32_t y = 0; y < dib.height; ++y)
            png_write_row(png_, dib.row(y));
        png_write_end(png_, info_);
        return IMK_OK;
    }

    std::vector<uint8_t>& bytes() { return bytes_; }

private:
    // Bgr24, and any value not listed, falls through to plain RGB.
    static int colourTypeOf(PixelLayout layout)
    {
        switch (layout) {
        case PixelLayout::Bgra32:
            return PNG_COLOR_TYPE_RGB_ALPHA;
        case PixelLayout::Grey8:
        case PixelLayout::Bilevel1:
            return PNG_COLOR_TYPE_GRAY;
        case PixelLayout::Bgr24:
            break;
        }
        return PNG_COLOR_TYPE_RGB;
    }

    std::vector<uint8_t> bytes_;
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
};

}  // namespace

bool looksLikePng(const uint8_t* data, size_t size)
{
    return size >= kPngSignatureSize && png_sig_cmp(data, 0, kPngSignatureSize) == 0;
}

DecodedImage decodePng(const uint8_t* data, size_t size, const SizeLimits& limits)
{
    PngReader reader(data, size);
    PngFacts facts;
    int32_t code = reader.readHeader(facts);
    failUnless(code == IMK_OK, code);
    // The bound is checked before any pixel buffer is allocated, and every oversized image gets
    // the same code.
    failUnless(limits.allows(facts.width, facts.height), IMK_ERROR_DECODE_MEMORY);

    Bitmap bitmap(static_cast<int32_t>(facts.width), static_cast<int32_t>(facts.height), PixelLayout::Bgr24,
                  IMK_ERROR_DECODE_MEMORY);
    // The BGRA rows form a separate full image because interlaced passes revisit every row. Only
    // after all passes are they laid over white into the BGR bitmap.
    std::vector<uint8_t> bgra(static_cast<size_t>(facts.width) * facts.height * 4);
    code = reader.readBgraPixels(bitmap.width(), bitmap.height(), bgra.data());
    failUnless(code == IMK_OK, code);
    for (int32_t y = 0; y < bitmap.height(); ++y) {
        const uint8_t* in = bgra.data() + static_cast<size_t>(y) * facts.width * 4;
        uint8_t* out = bitmap.row(y);
        for (int32_t x = 0; x < bitmap.width(); ++x, in += 4, out += 3) {
            out[0] = overWhite(in[0], in[3]);
            out[1] = overWhite(in[1], in[3]);
            out[2] = overWhite(in[2], in[3]);
        }
    }
    // The reported depth is the file's own: 8-bit RGBA gives 32 and 16-bit grey gives 16.
    return {std::move(bitmap), IMK_FORMAT_PNG, facts.bitDepth * facts.channels, facts.resolution};
}

std::vector<uint8_t> encodePng(const DibView& dib, Resolution resolution)
{
    PngWriter writer;
    int32_t code = writer.write(dib, resolution);
    failUnless(code == IMK_OK, code);
    // Moving out of the writer avoids copying the encoded bytes.
    return std::move(writer.bytes());
}

}  // namespace velm::imk
