/*
 * Encodes BGR rows to JPEG in memory with libjpeg and builds the EXIF payload for stills.
 * libjpeg's error exit is replaced by a longjmp back into EncodeJpeg, which frees the encoder and
 * the output and throws std::bad_alloc; libjpeg's messages are silenced. BuildExif uses ByteWriter
 * to write the APP1 identifier and a TIFF header. Next come a first directory with Make, Model and
 * a pointer to the EXIF directory, then that directory with the pixel width and height, and then
 * the two texts. Their offsets are fixed in advance because every directory has a fixed size.
 */
#include "device/JpegEncoder.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <jpeglib.h>

namespace velm::sim::camera {
namespace {

// base comes first so that the jpeg_error_mgr pointer libjpeg holds can be cast back to the whole
// struct.
struct ErrorManager {
    jpeg_error_mgr base;
    jmp_buf escape;
};

void ExitByJump(j_common_ptr info)
{
    longjmp(reinterpret_cast<ErrorManager*>(info->err)->escape, 1);
}

void SilentMessage(j_common_ptr) {}

// Little-endian TIFF pieces.
class ByteWriter {
public:
    void Byte(uint8_t value) { bytes_.push_back(value); }
    void U16(uint32_t value)
    {
        bytes_.push_back(static_cast<uint8_t>(value));
        bytes_.push_back(static_cast<uint8_t>(value >> 8));
    }
    void U32(uint32_t value)
    {
        U16(value & 0xFFFF);
        U16(value >> 16);
    }
    void Text(const std::string& text)
    {
        for (const char c : text)
            bytes_.push_back(static_cast<uint8_t>(c));
        bytes_.push_back(0);
    }
    std::vector<uint8_t>& Bytes() { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
};

constexpr uint16_t kAscii = 2;
constexpr uint16_t kLong = 4;
// Tag, type, count and value-or-offset: 2 + 2 + 4 + 4 bytes.
constexpr size_t kIfdEntryBytes = 12;

// Short texts would fit inside the entry; they go after the directories
// all the same, which every reader accepts when the count exceeds 4.
std::string AtLeastFiveBytes(std::string text)
{
    // "KB" becomes "KB  ", which is written with its zero as a count of 5.
    while (text.size() < 4)
        text.push_back(' ');
    return text;
}

}  // namespace

std::vector<uint8_t> BuildExif(const ExifFields& fields, int width, int height)
{
    const std::string make = AtLeastFiveBytes(fields.make);
    const std::string model = AtLeastFiveBytes(fields.model);
    constexpr uint32_t kIfd0 = 8;
    // Entry count, three entries and the next-directory offset: 2 + 36 + 4 = 42. The EXIF
    // directory therefore starts at 50 and takes 30 bytes, and the make text starts at 80; a
    // five-letter make puts the model at 86.
    constexpr uint32_t kIfd0Bytes = 2 + 3 * kIfdEntryBytes + 4;
    constexpr uint32_t kExifIfd = kIfd0 + kIfd0Bytes;
    constexpr uint32_t kExifIfdBytes = 2 + 2 * kIfdEntryBytes + 4;
    const uint32_t makeAt = kExifIfd + kExifIfdBytes;
    const uint32_t modelAt = makeAt + static_cast<uint32_t>(make.size() + 1);

    // The APP1 identifier, then the TIFF structure whose offsets count from its "II".
    ByteWriter tiff;
    for (const char c : {'E', 'x', 'i', 'f', '\0', '\0'})
        tiff.Byte(static_cast<uint8_t>(c));
    // 0x4949 written low byte first gives the "II" of little-endian order. IFD0 at 8 follows this
    // 8-byte header; the six identifier bytes before it are not counted.
    tiff.U16(0x4949), tiff.U16(42), tiff.U32(kIfd0);
    tiff.U16(3);
    tiff.U16(0x010F), tiff.U16(kAscii), tiff.U32(static_cast<uint32_t>(make.size() + 1)), tiff.U32(makeAt);
    tiff.U16(0x0110), tiff.U16(kAscii), tiff.U32(static_cast<uint32_t>(model.size() + 1)), tiff.U32(modelAt);
    tiff.U16(0x8769), tiff.U16(kLong), tiff.U32(1), tiff.U32(kExifIfd);
    tiff.U32(0);
    tiff.U16(2);
    tiff.U16(0xA002), tiff.U16(kLong), tiff.U32(1), tiff.U32(static_cast<uint32_t>(width));
    tiff.U16(0xA003), tiff.U16(kLong), tiff.U32(1), tiff.U32(static_cast<uint32_t>(height));
    tiff.U32(0);
    tiff.Text(make);
    tiff.Text(model);

    return std::move(tiff.Bytes());
}

std::vector<uint8_t> EncodeJpeg(const uint8_t* bgr, int width, int height, size_t stride, int quality,
                                const ExifFields* exif)
{
    // Built before setjmp: nothing with a destructor may live between the
    // jump and its landing.
    const std::vector<uint8_t> exifPayload = exif ? BuildExif(*exif, width, height) : std::vector<uint8_t>();
    jpeg_compress_struct info{};
    ErrorManager errors{};
    unsigned char* output = nullptr;
    unsigned long outputSize = 0;
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = ExitByJump;
    errors.base.output_message = SilentMessage;
    // Returns here with 1 when ExitByJump fires in the middle of encoding.
    if (setjmp(errors.escape) != 0) {
        jpeg_destroy_compress(&info);
        std::free(output);
        throw std::bad_alloc();
    }
    jpeg_create_compress(&info);
    // libjpeg allocates the output with malloc and sets its size as it writes, which is why
    // std::free is used below and in the error path.
    jpeg_mem_dest(&info, &output, &outputSize);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 3;
    info.in_color_space = JCS_EXT_BGR;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    info.dct_method = JDCT_IFAST;
    jpeg_start_compress(&info, TRUE);
    // libjpeg takes extra markers only after jpeg_start_compress and before the first scanline.
    if (!exifPayload.empty())
        jpeg_write_marker(&info, JPEG_APP0 + 1, exifPayload.data(), static_cast<unsigned int>(exifPayload.size()));
    while (info.next_scanline < info.image_height) {
        // Rows sit stride bytes apart, so row padding never reaches the encoder.
        JSAMPROW row = const_cast<JSAMPROW>(bgr + static_cast<size_t>(info.next_scanline) * stride);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::vector<uint8_t> encoded(output, output + outputSize);
    std::free(output);
    return encoded;
}

}  // namespace velm::sim::camera
