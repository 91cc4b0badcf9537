/*
 * Wraps libjpeg for reading headers, decoding at a reduced scale into a Bitmap, and encoding a
 * DibView to an in-memory JPEG. Each call owns a JpegDecompressor or JpegCompressor. Its
 * JpegErrorTrap turns fatal errors, mid-image data shortfalls and excess progressive scans into a
 * longjmp back to the method that set the jump point, which then returns an IMK code. The free
 * functions turn that code into a throw. Decoding runs readHeader, then setScale, then
 * decodeDirect or decodeCmyk; decodeCmyk converts each row through a BGR row into the bitmap's
 * layout.
 */
#include <cstdint>
#include "Jpeg.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>

// Every function below that calls into libjpeg sets a jump point first: the
// library reports errors by calling error_exit, which must not return. The
// jumps only ever cross libjpeg's C frames and functions holding no C++
// objects, so no destructor is skipped.

namespace velm::imk {
namespace {

// Each scan of a progressive JPEG walks the whole image; a few hundred is far
// more than any encoder makes and bounds the work a hostile file can ask for.
constexpr int kMaxProgressiveScans = 500;

// manager must stay the first member: libjpeg keeps a pointer to it, and trapOf casts that pointer
// back to the whole trap.
struct JpegErrorTrap {
    jpeg_error_mgr manager;
    std::jmp_buf jump;

    // True when libjpeg stopped for lack of memory, so callers can report IMK_ERROR_DECODE_MEMORY
    // rather than a data error.
    bool outOfMemory() const
    {
        return manager.msg_code == JERR_OUT_OF_MEMORY || manager.msg_code == JERR_NO_BACKING_STORE;
    }
};

JpegErrorTrap& trapOf(j_common_ptr info)
{
    return *reinterpret_cast<JpegErrorTrap*>(info->err);
}

void jumpOnError(j_common_ptr info)
{
    std::longjmp(trapOf(info).jump, 1);
}

// Warnings are dropped, except data running out in mid-image (the file ends,
// or the next marker comes before the scan is complete): libjpeg would pad
// the rest with grey and hand a damaged image back as good.
void jumpOnMissingData(j_common_ptr info, int level)
{
    const int code = info->err->msg_code;
    if (level == -1 && (code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER))
        std::longjmp(trapOf(info).jump, 1);
}

void stayQuiet(j_common_ptr) {}

// Progress hook called as libjpeg works. It abandons the decode once the input scan number passes
// kMaxProgressiveScans, for example at scan 501.
void limitScans(j_common_ptr info)
{
    auto* decompress = reinterpret_cast<j_decompress_ptr>(info);
    if (decompress->input_scan_number > kMaxProgressiveScans)
        std::longjmp(trapOf(info).jump, 1);
}

// Must run before jpeg_create_*, which needs err already set. output_message is silenced so
// libjpeg prints nothing.
void installTrap(JpegErrorTrap& trap)
{
    jpeg_std_error(&trap.manager);
    trap.manager.error_exit = jumpOnError;
    trap.manager.emit_message = jumpOnMissingData;
    trap.manager.output_message = stayQuiet;
}

// Density unit 1 is per inch and is taken as is. Unit 2 is per centimetre and goes through pixels
// per metre, so 118 per cm becomes 11800 before dpiFromPixelsPerMetre. A missing JFIF marker, a
// zero density or any other unit gives no resolution.
Resolution jfifResolutionOf(const jpeg_decompress_struct& info)
{
    if (!info.saw_JFIF_marker || info.X_density == 0 || info.Y_density == 0)
        return {};
    if (info.density_unit == 1)
        return {info.X_density, info.Y_density};
    if (info.density_unit == 2)
        return {dpiFromPixelsPerMetre(info.X_density * 100.0), dpiFromPixelsPerMetre(info.Y_density * 100.0)};
    return {};
}

// Inverted CMYK (as Adobe writes it) or plain CMYK to BGR, one row.
void cmykRowToBgr(const uint8_t* cmyk, int32_t width, bool inverted, uint8_t* bgr)
{
    for (int32_t x = 0; x < width; ++x, cmyk += 4, bgr += 3) {
        // In the plain form every channel is flipped first, so both forms reach the same
        // arithmetic: channel times k over 255, rounded. For example, c=255 and k=128 give red
        // (32640+127)/255 = 128.
        unsigned c = cmyk[0], m = cmyk[1], y = cmyk[2], k = cmyk[3];
        if (!inverted) {
            c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
        }
        bgr[0] = static_cast<uint8_t>((y * k + 127) / 255);
        bgr[1] = static_cast<uint8_t>((m * k + 127) / 255);
        bgr[2] = static_cast<uint8_t>((c * k + 127) / 255);
    }
}

class JpegDecompressor {
public:
    JpegDecompressor() = default;
    JpegDecompressor(const JpegDecompressor&) = delete;
    JpegDecompressor& operator=(const JpegDecompressor&) = delete;
    // created_ is set only after jpeg_create_decompress completes, so destroy never runs on an
    // uncreated struct.
    ~JpegDecompressor()
    {
        if (created_)
            jpeg_destroy_decompress(&info_);
    }

    // Returns a code instead of throwing, because a C++ throw must not cross libjpeg's frames. The
    // jump point set here also covers jpeg_create_decompress. data must outlive the whole decode,
    // since libjpeg reads from it during decoding.
    int32_t readHeader(const uint8_t* data, size_t size)
    {
        installTrap(trap_);
        info_.err = &trap_.manager;
        progress_.progress_monitor = limitScans;
        if (setjmp(trap_.jump))
            return trap_.outOfMemory() ? IMK_ERROR_DECODE_MEMORY : IMK_ERROR_JPEG_HEADER;
        jpeg_create_decompress(&info_);
        created_ = true;
        // Attached only after creation, because jpeg_create_decompress clears the struct apart
        // from err.
        info_.progress = &progress_;
        jpeg_mem_src(&info_, data, static_cast<unsigned long>(size));
        // TRUE demands an image, so a tables-only stream ends in error_exit and
        // IMK_ERROR_JPEG_HEADER.
        jpeg_read_header(&info_, TRUE);
        return IMK_OK;
    }

    JpegHeader header() const
    {
        return {static_cast<int32_t>(info_.image_width), static_cast<int32_t>(info_.image_height), info_.num_components,
                jfifResolutionOf(info_)};
    }

    // Both YCCK and CMYK sources can be read out as JCS_CMYK, so both take decodeCmyk.
    bool isCmyk() const { return info_.jpeg_color_space == JCS_CMYK || info_.jpeg_color_space == JCS_YCCK; }

    // Decodes at 1/denominator of the full size (1, 2, 4 or 8): the inverse
    // DCT does the reduction, far cheaper than decoding and scaling.
    void setScale(int32_t denominator)
    {
        // jpeg_calc_output_dimensions rounds up, so a 1001-pixel width at 1/8 decodes 126 wide.
        // This matches the ceiling used in decodeJpegAtLeast.
        info_.scale_num = 1;
        info_.scale_denom = static_cast<unsigned int>(denominator);
        jpeg_calc_output_dimensions(&info_);
    }
    int32_t outputWidth() const { return static_cast<int32_t>(info_.output_width); }
    int32_t outputHeight() const { return static_cast<int32_t>(info_.output_height); }

    // A failure while decoding: memory, or data that is damaged.
    int32_t decodeFailure() const { return trap_.outOfMemory() ? IMK_ERROR_DECODE_MEMORY : IMK_ERROR_DECODE; }

    int32_t decodeDirect(Bitmap& bitmap)
    {
        // A fresh jump point is needed: the one set in readHeader belongs to a frame that has
        // already returned.
        if (setjmp(trap_.jump))
            return decodeFailure();
        switch (bitmap.layout()) {
        case PixelLayout::Bgr24:
            info_.out_color_space = JCS_EXT_BGR;
            break;
        case PixelLayout::Bgra32:
            info_.out_color_space = JCS_EXT_BGRA;
            break;
        case PixelLayout::Grey8:
            info_.out_color_space = JCS_GRAYSCALE;
            break;
        case PixelLayout::Bilevel1:
            return IMK_ERROR_UNSUPPORTED_OUTPUT;  // refused before: nothing decodes to it
        }
        jpeg_start_decompress(&info_);
        // One row per call, straight into the bitmap's own row. Truncated scan data jumps out
        // through jumpOnMissingData rather than finishing with grey rows.
        while (info_.output_scanline < info_.output_height) {
            JSAMPROW row = bitmap.row(static_cast<int32_t>(info_.output_scanline));
            jpeg_read_scanlines(&info_, &row, 1);
        }
        return IMK_OK;
    }

    // cmykRow holds width * 4 bytes, bgrRow width * 3.
    int32_t decodeCmyk(Bitmap& bitmap, uint8_t* cmykRow, uint8_t* bgrRow)
    {
        if (setjmp(trap_.jump))
            return decodeFailure();
        info_.out_color_space = JCS_CMYK;
        jpeg_start_decompress(&info_);
        while (info_.output_scanline < info_.output_height) {
            int32_t y = static_cast<int32_t>(info_.output_scanline);
            JSAMPROW row = cmykRow;
            jpeg_read_scanlines(&info_, &row, 1);
            // saw_Adobe_marker selects the inverted form. The BGR row is then converted to the
            // bitmap's layout.
            cmykRowToBgr(cmykRow, bitmap.width(), info_.saw_Adobe_marker, bgrRow);
            bgrRowToLayout(bgrRow, bitmap.width(), bitmap.layout(), bitmap.row(y));
        }
        return IMK_OK;
    }

private:
    jpeg_decompress_struct info_{};
    JpegErrorTrap trap_{};
    jpeg_progress_mgr progress_{};
    bool created_ = false;
};

class JpegCompressor {
public:
    JpegCompressor() = default;
    JpegCompressor(const JpegCompressor&) = delete;
    JpegCompressor& operator=(const JpegCompressor&) = delete;
    ~JpegCompressor()
    {
        if (created_)
            jpeg_destroy_compress(&info_);
        std::free(output_);
    }

    // greyRow holds dib.width bytes; only a bilevel DIB needs it.
    int32_t encode(const DibView& dib, int32_t quality, Resolution resolution, uint8_t* greyRow)
    {
        installTrap(trap_);
        info_.err = &trap_.manager;
        // Every failure while encoding maps to IMK_ERROR_ENCODE; out-of-memory gets no separate
        // code here.
        if (setjmp(trap_.jump))
            return IMK_ERROR_ENCODE;
        jpeg_create_compress(&info_);
        created_ = true;
        // libjpeg allocates and grows output_. bytes() copies it out after jpeg_finish_compress,
        // and the destructor frees it with std::free.
        jpeg_mem_dest(&info_, &output_, &outputSize_);
        info_.image_width = static_cast<JDIMENSION>(dib.width);
        info_.image_height = static_cast<JDIMENSION>(dib.height);
        // Must come before jpeg_set_defaults, which picks the JPEG colour space from
        // in_color_space.
        describeInput(dib.layout);
        jpeg_set_defaults(&info_);
        // TRUE limits the quantisation tables to baseline 8-bit values.
        jpeg_set_quality(&info_, quality, TRUE);
        info_.write_JFIF_header = TRUE;
        if (resolution.present()) {
            info_.density_unit = 1;  // dots per inch
            info_.X_density = static_cast<UINT16>(resolution.x);
            info_.Y_density = static_cast<UINT16>(resolution.y);
        }
        jpeg_start_compress(&info_, TRUE);
        while (info_.next_scanline < info_.image_height) {
            const uint8_t* source = dib.row(static_cast<int32_t>(info_.next_scanline));
            // libjpeg takes non-const rows but only reads them when compressing, so the DIB is not
            // written through this cast.
            JSAMPROW row = const_cast<uint8_t*>(source);
            if (dib.layout == PixelLayout::Bilevel1) {
                // JPEG has no bilevel form: the two levels as 8-bit grey.
                rowToGrey(source, dib.layout, dib.width, greyRow);
                row = greyRow;
            }
            jpeg_write_scanlines(&info_, &row, 1);
        }
        jpeg_finish_compress(&info_);
        return IMK_OK;
    }

    std::vector<uint8_t> bytes() const { return {output_, output_ + outputSize_}; }

private:
    void describeInput(PixelLayout layout)
    {
        switch (layout) {
        case PixelLayout::Bgr24:
            info_.input_components = 3;
            info_.in_color_space = JCS_EXT_BGR;
            break;
        case PixelLayout::Bgra32:
            info_.input_components = 4;
            // JCS_EXT_BGRX skips the fourth byte, so alpha is dropped rather than encoded.
            info_.in_color_space = JCS_EXT_BGRX;
            break;
        case PixelLayout::Grey8:
        case PixelLayout::Bilevel1:
            info_.input_components = 1;
            info_.in_color_space = JCS_GRAYSCALE;
            break;
        }
    }

    jpeg_compress_struct info_{};
    JpegErrorTrap trap_{};
    unsigned char* output_ = nullptr;
    unsigned long outputSize_ = 0;
    bool created_ = false;
};

}  // namespace

bool looksLikeJpeg(const uint8_t* data, size_t size)
{
    // Only the two-byte SOI marker is checked; everything else is left to libjpeg.
    return size >= 2 && data[0] == 0xFF && data[1] == 0xD8;
}

JpegHeader readJpegHeader(const uint8_t* data, size_t size)
{
    failUnless(looksLikeJpeg(data, size), IMK_ERROR_NOT_JPEG);
    JpegDecompressor decompressor;
    int32_t code = decompressor.readHeader(data, size);
    failUnless(code == IMK_OK, code);
    return decompressor.header();
}

Bitmap decodeJpeg(const uint8_t* data, size_t size, PixelLayout layout, const SizeLimits& limits, JpegHeader* header)
{
    // INT32_MAX minimums are never met by a reduced size, so the scale loop falls to denominator
    // 1, a full-size decode.
    return decodeJpegAtLeast(data, size, layout, limits, INT32_MAX, INT32_MAX, header);
}

Bitmap decodeJpegAtLeast(const uint8_t* data, size_t size, PixelLayout layout, const SizeLimits& limits,
                         int32_t minWidth, int32_t minHeight, JpegHeader* header)
{
    failUnless(looksLikeJpeg(data, size), IMK_ERROR_NOT_JPEG);
    JpegDecompressor decompressor;
    int32_t code = decompressor.readHeader(data, size);
    failUnless(code == IMK_OK, code);
    const JpegHeader found = decompressor.header();
    // The full-size dimensions are checked against the limits before any pixel memory is
    // allocated, even when a reduced decode follows.
    failUnless(limits.allows(found.width, found.height), IMK_ERROR_DECODE_MEMORY);

    // Halves from 1/8 until both rounded-up reduced sides reach the minimum. For example,
    // 4000x3000 with a minimum of 800x600: 1/8 gives 500x375, which is too small, and 1/4 gives
    // 1000x750, so 4 is kept.
    int32_t denominator = 8;
    while (denominator > 1 && ((found.width + denominator - 1) / denominator < minWidth ||
                               (found.height + denominator - 1) / denominator < minHeight))
        denominator /= 2;
    decompressor.setScale(denominator);

    Bitmap bitmap(decompressor.outputWidth(), decompressor.outputHeight(), layout, IMK_ERROR_DECODE_MEMORY);
    if (decompressor.isCmyk()) {
        // These buffers are created here, outside decodeCmyk's jump point, so a longjmp never
        // skips their destructors.
        std::vector<uint8_t> cmykRow(static_cast<size_t>(bitmap.width()) * 4);
        std::vector<uint8_t> bgrRow(static_cast<size_t>(bitmap.width()) * 3);
        code = decompressor.decodeCmyk(bitmap, cmykRow.data(), bgrRow.data());
    } else {
        code = decompressor.decodeDirect(bitmap);
    }
    failUnless(code == IMK_OK, code);
    // header is filled only on success, and with the full size rather than the decoded one.
    if (header)
        *header = found;
    return bitmap;
}

std::vector<uint8_t> encodeJpeg(const DibView& dib, int32_t quality, Resolution resolution)
{
    JpegCompressor compressor;
    // Only a bilevel DIB gets a grey row. For other layouts the pointer passed on is never used.
    std::vector<uint8_t> greyRow(dib.layout == PixelLayout::Bilevel1 ? static_cast<size_t>(dib.width) : 0);
    int32_t code = compressor.encode(dib, quality, resolution, greyRow.data());
    failUnless(code == IMK_OK, code);
    return compressor.bytes();
}

}  // namespace velm::imk
