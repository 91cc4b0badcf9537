/*
 * Reads and writes Windows BMP files without a library. Decoding checks the "BM" signature, and
 * parseHeader pulls the fields from the 14-byte file header and the info header. checkSupported
 * then rejects depths and compressions it cannot read, and fileRowToBgr turns each file row into
 * one row of a top-row-first Bgr24 Bitmap, looking up 1-bit and 8-bit pixels in the palette.
 * Encoding writes both headers, then the rows bottom-up, either as 24-bit BGR through rowToBgr or
 * as the bilevel bits unchanged with a two-entry palette. Every check fails through failUnless,
 * which throws ImkFailure with the code given.
 */
#include "Bmp.h"

#include <array>
#include <cstring>
#include <limits>

namespace velm::imk {
namespace {

// The file header holds the signature, the total file size at offset 2 and the offset of the
// pixels at offset 10.
constexpr size_t kFileHeaderSize = 14;
// Larger info headers are accepted, because the fields read here sit at the same offsets in them.
constexpr uint32_t kInfoHeaderSize = 40;
constexpr uint32_t kCompressionNone = 0;       // BI_RGB
constexpr uint32_t kCompressionBitFields = 3;  // BI_BITFIELDS
// Enough for the widest palette read, 8 bits (2^8 entries).
constexpr size_t kPaletteEntries = 256;

// Little-endian; bytes 36 00 00 00 give 54.
uint32_t readLe32(const uint8_t* at)
{
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}
uint16_t readLe16(const uint8_t* at)
{
    return static_cast<uint16_t>(at[0] | at[1] << 8);
}

void writeLe32(uint8_t* at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<uint8_t>(value >> (8 * i));
}
void writeLe16(uint8_t* at, uint16_t value)
{
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}

// File rows are padded to 32 bits. At 24 bits a width of 5 gives (120+31)/32 = 4 words, so 16
// bytes. At 1 bit it gives (5+31)/32 = 1 word, so 4 bytes.
size_t fileStride(int32_t width, int bits)
{
    return ((static_cast<size_t>(width) * bits + 31) / 32) * 4;
}

// Width and height are 64-bit so that negating a top-down height taken from an int32, even
// INT32_MIN, cannot overflow.
struct BmpHeader {
    uint32_t pixelOffset = 0;
    uint32_t infoSize = 0;
    int64_t width = 0;
    int64_t height = 0;  // positive: bottom-up
    int bits = 0;
    uint32_t compression = 0;
    int32_t xPixelsPerMetre = 0;
    int32_t yPixelsPerMetre = 0;
    uint32_t coloursUsed = 0;
};

// Both headers must be present in full. An info size below 40 is unsupported, and one running past
// the data is corrupt.
BmpHeader parseHeader(const uint8_t* data, size_t size)
{
    failUnless(size >= kFileHeaderSize + kInfoHeaderSize, IMK_ERROR_DECODE);
    BmpHeader header;
    header.pixelOffset = readLe32(data + 10);
    const uint8_t* info = data + kFileHeaderSize;
    header.infoSize = readLe32(info);
    failUnless(header.infoSize >= kInfoHeaderSize, IMK_ERROR_UNSUPPORTED_FORMAT);
    failUnless(header.infoSize <= size - kFileHeaderSize, IMK_ERROR_DECODE);
    // Going through int32_t sign-extends the field, so a negative height (a top-down file) stays
    // negative.
    header.width = static_cast<int32_t>(readLe32(info + 4));
    header.height = static_cast<int32_t>(readLe32(info + 8));
    header.bits = readLe16(info + 14);
    header.compression = readLe32(info + 16);
    header.xPixelsPerMetre = static_cast<int32_t>(readLe32(info + 24));
    header.yPixelsPerMetre = static_cast<int32_t>(readLe32(info + 28));
    header.coloursUsed = readLe32(info + 32);
    return header;
}

// 32-bit files may name their channels with masks; only the usual order is read.
void checkBitFields(const uint8_t* data, size_t size, const BmpHeader& header)
{
    // Inside a V2+ header or just after a plain one: the same place either way.
    const size_t masks = kFileHeaderSize + kInfoHeaderSize;
    // Three 32-bit masks (red, green, blue) take 12 bytes.
    failUnless(size >= masks + 12, IMK_ERROR_DECODE);
    // These masks put blue, green and red in bytes 0, 1 and 2 of each pixel, as in a plain 32-bit
    // file, so fileRowToBgr reads both kinds alike.
    bool usual = readLe32(data + masks) == 0x00FF0000u && readLe32(data + masks + 4) == 0x0000FF00u &&
                 readLe32(data + masks + 8) == 0x000000FFu;
    failUnless(usual, IMK_ERROR_UNSUPPORTED_FORMAT);
}

void checkSupported(const uint8_t* data, size_t size, const BmpHeader& header)
{
    bool plain = header.compression == kCompressionNone &&
                 (header.bits == 1 || header.bits == 8 || header.bits == 24 || header.bits == 32);
    bool masked = header.compression == kCompressionBitFields && header.bits == 32;
    failUnless(plain || masked, IMK_ERROR_UNSUPPORTED_FORMAT);
    if (masked)
        checkBitFields(data, size, header);
}

using Palette = std::array<std::array<uint8_t, 3>, kPaletteEntries>;

// Entries past the file's palette stay black.
Palette readPalette(const uint8_t* data, size_t size, const BmpHeader& header)
{
    Palette palette{};
    // 2 entries for 1-bit files and 256 for 8-bit files.
    const size_t entries = size_t{1} << header.bits;
    size_t count = header.coloursUsed == 0 ? entries : header.coloursUsed;
    failUnless(count <= kPaletteEntries, IMK_ERROR_DECODE);
    // The palette follows the info header. Each 4-byte entry is blue, green, red and a reserved
    // byte, and only the first 3 are copied.
    size_t start = kFileHeaderSize + header.infoSize;
    // count is at most 256 and infoSize was checked against the size, so this sum cannot overflow.
    failUnless(start + count * 4 <= size, IMK_ERROR_DECODE);
    for (size_t i = 0; i < count; ++i)
        std::memcpy(palette[i].data(), data + start + i * 4, 3);
    return palette;
}

// BMP already stores BGR, so 24-bit rows are copied whole. 32-bit pixels give their first 3 bytes,
// and 1-bit and 8-bit pixels go through the palette.
void fileRowToBgr(const uint8_t* in, int bits, const Palette& palette, int32_t width, uint8_t* out)
{
    if (bits == 24) {
        std::memcpy(out, in, static_cast<size_t>(width) * 3);
        return;
    }
    for (int32_t x = 0; x < width; ++x, out += 3) {
        // For x = 10 this reads byte 1 shifted right by 7-2 = 5: the leftmost pixel sits in the
        // high bit.
        const uint8_t* colour = bits == 1   ? palette[(in[x >> 3] >> (7 - (x & 7))) & 1].data()
                                : bits == 8 ? palette[in[x]].data()
                                            : in + static_cast<size_t>(x) * 4;
        out[0] = colour[0];
        out[1] = colour[1];
        out[2] = colour[2];
    }
}

}  // namespace

bool looksLikeBmp(const uint8_t* data, size_t size)
{
    return size >= 2 && data[0] == 'B' && data[1] == 'M';
}

DecodedImage decodeBmp(const uint8_t* data, size_t size, const SizeLimits& limits)
{
    failUnless(looksLikeBmp(data, size), IMK_ERROR_UNSUPPORTED_FORMAT);
    const BmpHeader header = parseHeader(data, size);
    checkSupported(data, size, header);
    const bool bottomUp = header.height > 0;
    const int64_t height = bottomUp ? header.height : -header.height;
    // A width or height of zero, or a negative width, is a corrupt file.
    failUnless(header.width > 0 && height > 0, IMK_ERROR_DECODE);
    // The size limits are checked before anything is allocated; too large a size reports
    // IMK_ERROR_DECODE_MEMORY.
    failUnless(limits.allows(header.width, height), IMK_ERROR_DECODE_MEMORY);

    const int32_t width = static_cast<int32_t>(header.width);
    const size_t stride = fileStride(width, header.bits);
    // Dividing instead of multiplying stride by height avoids overflow. With 1000 bytes, an offset
    // of 54 and a stride of 16, at most 946/16 = 59 rows fit. stride is nonzero because width > 0.
    failUnless(header.pixelOffset <= size && (size - header.pixelOffset) / stride >= static_cast<size_t>(height),
               IMK_ERROR_DECODE);
    // Only palette depths need a table; the others get an empty one that is never read.
    const Palette palette = header.bits <= 8 ? readPalette(data, size, header) : Palette{};

    Bitmap bitmap(width, static_cast<int32_t>(height), PixelLayout::Bgr24, IMK_ERROR_DECODE_MEMORY);
    for (int32_t y = 0; y < bitmap.height(); ++y) {
        // A bottom-up file keeps the top row last. With a height of 3, output row 0 comes from
        // file row 2.
        int64_t fileRow = bottomUp ? height - 1 - y : y;
        fileRowToBgr(data + header.pixelOffset + stride * fileRow, header.bits, palette, width, bitmap.row(y));
    }
    Resolution resolution;
    // Resolution is kept only when both axes are positive; otherwise it stays 0, which means none.
    if (header.xPixelsPerMetre > 0 && header.yPixelsPerMetre > 0)
        resolution = {dpiFromPixelsPerMetre(header.xPixelsPerMetre), dpiFromPixelsPerMetre(header.yPixelsPerMetre)};
    // bitsPerPixel gives the depth of the source, for example 8 for a palette file, though the
    // output is always Bgr24.
    return {std::move(bitmap), IMK_FORMAT_BMP, header.bits, resolution};
}

std::vector<uint8_t> encodeBmp(const DibView& dib, Resolution resolution)
{
    // A bilevel DIB keeps its bits, with a palette of black (0) and white (1).
    const bool bilevel = dib.layout == PixelLayout::Bilevel1;
    const int bits = bilevel ? 1 : 24;
    const size_t stride = fileStride(dib.width, bits);
    // Two palette entries of 4 bytes each.
    const size_t paletteSize = bilevel ? 2 * 4 : 0;
    const size_t headersSize = kFileHeaderSize + kInfoHeaderSize + paletteSize;
    const size_t imageSize = stride * static_cast<size_t>(dib.height);
    // The file-size field is 32-bit, so headers plus pixels must fit in uint32. The check is
    // written as a subtraction so that it cannot overflow.
    failUnless(imageSize <= std::numeric_limits<uint32_t>::max() - headersSize, IMK_ERROR_ENCODE);

    // The vector starts zero-filled, so the reserved fields and row padding stay 0.
    std::vector<uint8_t> file(headersSize + imageSize);
    uint8_t* head = file.data();
    head[0] = 'B';
    head[1] = 'M';
    writeLe32(head + 2, static_cast<uint32_t>(file.size()));
    writeLe32(head + 10, static_cast<uint32_t>(headersSize));
    uint8_t* info = head + kFileHeaderSize;
    writeLe32(info, kInfoHeaderSize);
    writeLe32(info + 4, static_cast<uint32_t>(dib.width));
    // A positive height declares the rows bottom-up, which matches the order they are written in
    // below.
    writeLe32(info + 8, static_cast<uint32_t>(dib.height));
    writeLe16(info + 12, 1);  // planes
    writeLe16(info + 14, static_cast<uint16_t>(bits));
    writeLe32(info + 16, kCompressionNone);
    writeLe32(info + 20, static_cast<uint32_t>(imageSize));
    writeLe32(info + 24, pixelsPerMetreFromDpi(resolution.x));
    writeLe32(info + 28, pixelsPerMetreFromDpi(resolution.y));

    for (int32_t y = 0; y < dib.height; ++y) {
        // DIB row y becomes file row height-1-y, turning the top-first DIB into the bottom-up
        // file.
        uint8_t* out = file.data() + headersSize + stride * (dib.height - 1 - y);
        if (bilevel)
            std::memcpy(out, dib.row(y), (static_cast<size_t>(dib.width) + 7) / 8);
        else
            rowToBgr(dib.row(y), dib.layout, dib.width, out);
    }
    // The palette sits between the info header and the pixels, so writing it after the rows
    // touches none of them.
    if (bilevel) {
        writeLe32(info + 32, 2);  // colours used
        uint8_t* palette = info + kInfoHeaderSize;
        // Entry 0 is all zero (black). Entry 1 gets blue, green and red set to 0xFF (white) with
        // its reserved byte left at 0.
        std::memset(palette, 0, paletteSize);
        std::memset(palette + 4, 0xFF, 3);  // entry 1: white
    }
    return file;
}

}  // namespace velm::imk
