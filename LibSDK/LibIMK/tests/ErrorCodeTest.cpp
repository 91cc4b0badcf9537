// The result codes callers tell apart, one failure each, and what is left
// in the outputs after a failure.
#include "ImkTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <set>

using namespace imktest;

namespace {

// Inputs shared by the cases: a good JPEG, PNG and BMP, and somewhere to write.
struct Inputs {
    // Members are initialised in declaration order. kit and scratch are declared first, so the
    // paths below can already call scratch.file.
    Instance kit;
    ScratchDir scratch;
    Dib dib = gradientDib(24, 32, 24);
    std::vector<uint8_t> jpeg;
    std::vector<uint8_t> png;
    std::vector<uint8_t> bmp;
    // Never created, so reading it must report a missing file.
    std::u16string missing = utf16(scratch.file("missing.jpg"));
    // Its parent folder is never created, so writing here must fail.
    std::u16string unwritable = utf16(scratch.file("no-such-folder/out.img"));
    // The scratch folder itself, used as a path that is not a regular file.
    std::u16string folder = utf16(scratch.file(""));
    // One shared output path. The constructor writes a PNG and then a BMP to it, and the failure
    // cases write there as well.
    std::u16string out = utf16(scratch.file("out.img"));

    // EXPECT is used rather than ASSERT, because gtest's fatal assertions cannot be used in a
    // constructor.
    Inputs()
    {
        void* data = nullptr;
        uint32_t length = 0;
        EXPECT_EQ(IMK_DIB_To_JPEG(kit.get(), 24, 32, 24, dib.pixels.data(), 90, 0, 0, &data, &length), IMK_OK);
        UtkBlock block = adopt(data);
        jpeg.assign(block.get(), block.get() + length);
        // The PNG is read back before the BMP overwrites the same out.img, so this order must
        // stay.
        EXPECT_EQ(IMK_DIB_To_PNG(kit.get(), 24, 32, 24, dib.pixels.data(), out.c_str(), 0, 0), IMK_OK);
        png = readBytes(scratch.file("out.img"));
        EXPECT_EQ(IMK_DIB_To_BMP(kit.get(), 24, 32, 24, dib.pixels.data(), out.c_str(), 0, 0), IMK_OK);
        bmp = readBytes(scratch.file("out.img"));
    }

    // Only the result code matters to the cases, so the decoded image is dropped.
    int32_t decode(const std::vector<uint8_t>& bytes) const { return decodeBytes(kit.get(), bytes).code; }

    // Always asks for layout 3, which is a valid layout, so the result code reflects the input
    // bytes alone.
    int32_t decodeJpeg(const std::vector<uint8_t>& bytes) const
    {
        int32_t width, height;
        void* out = nullptr;
        int32_t code =
            IMK_JPEG_To_DIB(kit.get(), bytes.data(), static_cast<uint32_t>(bytes.size()), 3, &width, &height, &out);
        // Frees whatever the call left in out, so the helper leaks nothing on success.
        UTK_Free(out);
        return code;
    }
};

// Looks for the SOF0 marker after the 2-byte SOI. The width is the big-endian pair 7 and 8 bytes
// past the marker, and the bound i + 9 < size keeps both bytes in range. For example, 30001 =
// 0x7531 is stored as 0x75, 0x31.
std::vector<uint8_t> withJpegWidth(std::vector<uint8_t> jpeg, uint16_t width)
{
    for (size_t i = 2; i + 9 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {  // SOF0: length, precision, height, width
            jpeg[i + 7] = static_cast<uint8_t>(width >> 8);
            jpeg[i + 8] = static_cast<uint8_t>(width);
            return jpeg;
        }
    // A non-fatal failure; the bytes come back unchanged, and the calling case then checks them as
    // they are.
    ADD_FAILURE() << "no SOF0 marker";
    return jpeg;
}

// Overwrites the first `bytes` bytes of value in host byte order. The cases use the info header's
// width at 18, height at 22, bit count at 28 (2 bytes) and compression at 30.
std::vector<uint8_t> withBmpField(std::vector<uint8_t> bmp, size_t offset, int32_t value, size_t bytes = 4)
{
    std::memcpy(bmp.data() + offset, &value, bytes);
    return bmp;
}

// at points at the chunk type, so at[10] is 6 bytes into the IDAT data. Flipping it keeps the
// file's length and layout but spoils the data.
std::vector<uint8_t> withPngDataByteFlipped(std::vector<uint8_t> png)
{
    const char idat[] = "IDAT";
    auto at = std::search(png.begin(), png.end(), idat, idat + 4);
    EXPECT_NE(at, png.end());
    at[10] ^= 0x5A;  // inside the compressed data: the chunk CRC no longer matches
    return png;
}

// size must not exceed bytes.size(); the cases only cut shorter.
std::vector<uint8_t> cut(const std::vector<uint8_t>& bytes, size_t size)
{
    return {bytes.begin(), bytes.begin() + size};
}

// Cut half-way through the entropy-coded data that follows the SOS marker.
std::vector<uint8_t> cutInScan(const std::vector<uint8_t>& jpeg)
{
    const uint8_t sos[] = {0xFF, 0xDA};
    const size_t start = std::search(jpeg.begin(), jpeg.end(), sos, sos + 2) - jpeg.begin();
    EXPECT_LT(start + 40, jpeg.size()) << "too little scan data to cut";
    // Cuts at the midpoint between SOS and the end. For example, SOS at 600 in a 1000-byte file
    // gives 800 bytes, so the header decodes and the scan runs out.
    return cut(jpeg, (start + jpeg.size()) / 2);
}

struct ErrorCase {
    const char* name;
    // Receives a freshly built Inputs and returns the code of the one failing call under test.
    std::function<int32_t(Inputs&)> call;
    int32_t expected;
};
void PrintTo(const ErrorCase& c, std::ostream* os)
{
    *os << c.name;
}

class ResultCode : public testing::TestWithParam<ErrorCase> {};

// Every case gets its own Inputs, so a decode limit lowered by one case cannot reach the next.
TEST_P(ResultCode, IsTheDocumentedOne)
{
    Inputs in;
    EXPECT_EQ(GetParam().call(in), GetParam().expected);
}

// Width and pixel-count limits are checked before decoding: a width of 30001 fails for memory,
// while 30000 gets through and then runs out of data. 25000 × 25000 = 625 million pixels is over
// 500 megapixels, even though each side is within 30000.
const ErrorCase kErrorCases[] = {
    {"missing_file_decode", [](Inputs& in) { return decodeFile(in.kit.get(), in.scratch.file("missing.jpg")).code; },
     IMK_ERROR_FILE_MISSING},
    {"missing_file_exif",
     [](Inputs& in) { return IMK_IMAGE_EXIF(in.kit.get(), in.missing.c_str(), nullptr, nullptr, nullptr, nullptr); },
     IMK_ERROR_FILE_MISSING},
    {"missing_file_pdf",
     [](Inputs& in) { return IMK_IMAGE_To_PDF(in.kit.get(), in.missing.c_str(), 80, in.out.c_str()); },
     IMK_ERROR_FILE_MISSING},
    {"folder_is_unreadable", [](Inputs& in) { return decodeFile(in.kit.get(), in.scratch.file("")).code; },
     IMK_ERROR_FILE_UNREADABLE},
    {"png_is_not_a_jpeg", [](Inputs& in) { return in.decodeJpeg(in.png); }, IMK_ERROR_NOT_JPEG},
    {"png_exif_is_not_a_jpeg",
     [](Inputs& in) {
         return IMK_JPEG_EXIF(in.kit.get(), in.png.data(), static_cast<uint32_t>(in.png.size()), nullptr, nullptr,
                              nullptr, nullptr);
     },
     IMK_ERROR_NOT_JPEG},
    {"png_to_pdf_is_not_a_jpeg",
     [](Inputs& in) {
         return IMK_JPEG_To_PDF(in.kit.get(), in.png.data(), static_cast<uint32_t>(in.png.size()), in.out.c_str());
     },
     IMK_ERROR_NOT_JPEG},
    {"jpeg_cut_in_header", [](Inputs& in) { return in.decodeJpeg(cut(in.jpeg, 30)); }, IMK_ERROR_JPEG_HEADER},
    {"jpeg_only_soi", [](Inputs& in) { return in.decode(cut(in.jpeg, 2)); }, IMK_ERROR_JPEG_HEADER},
    {"jpeg_cut_in_scan", [](Inputs& in) { return in.decodeJpeg(cutInScan(in.jpeg)); }, IMK_ERROR_DECODE},
    {"jpeg_over_30000_wide", [](Inputs& in) { return in.decode(withJpegWidth(in.jpeg, 30001)); },
     IMK_ERROR_DECODE_MEMORY},
    // 30000 is still allowed: decoding starts and runs out of data.
    {"jpeg_30000_wide_is_within_bounds", [](Inputs& in) { return in.decode(withJpegWidth(in.jpeg, 30000)); },
     IMK_ERROR_DECODE},
    {"bmp_over_30000_wide", [](Inputs& in) { return in.decode(withBmpField(in.bmp, 18, 40000)); },
     IMK_ERROR_DECODE_MEMORY},
    {"bmp_over_500_megapixels",
     [](Inputs& in) { return in.decode(withBmpField(withBmpField(in.bmp, 18, 25000), 22, 25000)); },
     IMK_ERROR_DECODE_MEMORY},
    {"bmp_pixels_missing", [](Inputs& in) { return in.decode(cut(in.bmp, in.bmp.size() - 1)); }, IMK_ERROR_DECODE},
    {"bmp_4bit_unsupported", [](Inputs& in) { return in.decode(withBmpField(in.bmp, 28, 4, 2)); },
     IMK_ERROR_UNSUPPORTED_FORMAT},
    {"bmp_rle_unsupported", [](Inputs& in) { return in.decode(withBmpField(in.bmp, 30, 1)); },
     IMK_ERROR_UNSUPPORTED_FORMAT},
    {"png_crc_broken", [](Inputs& in) { return in.decode(withPngDataByteFlipped(in.png)); }, IMK_ERROR_DECODE},
    {"png_truncated", [](Inputs& in) { return in.decode(cut(in.png, in.png.size() / 2)); }, IMK_ERROR_DECODE},
    {"gif_unsupported",
     [](Inputs& in) {
         // A GIF signature and screen descriptor (13 bytes in all) for a 1×1 image. The format is
         // recognised but unsupported, so it gets UNSUPPORTED_FORMAT rather than a decode error.
         return in.decode({'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0});
     },
     IMK_ERROR_UNSUPPORTED_FORMAT},
    {"tiff_header_only",
     [](Inputs& in) {
         // A little-endian TIFF header whose first directory offset, 8, points just past the end
         // of the data. This is reported as a decode error.
         return in.decode({'I', 'I', 42, 0, 8, 0, 0, 0});
     },
     IMK_ERROR_DECODE},
    {"decode_limit_lowered",
     [](Inputs& in) {
         // The PNG is 32 pixels wide, so a width limit of 31 rejects it.
         EXPECT_EQ(IMK_SetDecodeLimits(in.kit.get(), 31, 1), IMK_OK);
         return in.decode(in.png);
     },
     IMK_ERROR_DECODE_MEMORY},
    {"decode_limit_at_the_image_size",
     [](Inputs& in) {
         // The limit is inclusive: a width of exactly 32 decodes, and 32×24 is well under 1
         // megapixel. The next two cases show the limits can be lowered but not raised past 30000
         // and 500.
         EXPECT_EQ(IMK_SetDecodeLimits(in.kit.get(), 32, 1), IMK_OK);
         return in.decode(in.png);
     },
     IMK_OK},
    {"decode_limit_not_raised", [](Inputs& in) { return IMK_SetDecodeLimits(in.kit.get(), 30001, 1); },
     IMK_ERROR_INVALID_ARGUMENT},
    {"decode_megapixels_not_raised", [](Inputs& in) { return IMK_SetDecodeLimits(in.kit.get(), 100, 501); },
     IMK_ERROR_INVALID_ARGUMENT},
    {"null_data", [](Inputs& in) { return in.decode({}); }, IMK_ERROR_INVALID_ARGUMENT},
    {"null_path", [](Inputs& in) { return IMK_IMAGE_EXIF(in.kit.get(), nullptr, nullptr, nullptr, nullptr, nullptr); },
     IMK_ERROR_INVALID_ARGUMENT},
    {"bad_clip_rectangle",
     [](Inputs& in) {
         // x 30 plus width 5 reaches column 35 of a 32-wide image.
         void* out;
         return IMK_DIB_CLIP(in.kit.get(), 24, 32, 24, in.dib.pixels.data(), 30, 0, 5, 5, &out);
     },
     IMK_ERROR_INVALID_ARGUMENT},
    {"zero_width",
     [](Inputs& in) { return IMK_DIB_To_PNG(in.kit.get(), 24, 0, 24, in.dib.pixels.data(), in.out.c_str(), 0, 0); },
     IMK_ERROR_INVALID_ARGUMENT},
    {"width_over_30000",
     [](Inputs& in) { return IMK_DIB_To_PNG(in.kit.get(), 24, 30001, 1, in.dib.pixels.data(), in.out.c_str(), 0, 0); },
     IMK_ERROR_INVALID_ARGUMENT},
    {"negative_dpi",
     [](Inputs& in) { return IMK_DIB_To_BMP(in.kit.get(), 24, 32, 24, in.dib.pixels.data(), in.out.c_str(), -1, 0); },
     IMK_ERROR_INVALID_ARGUMENT},
    {"quality_over_100",
     [](Inputs& in) {
         return IMK_DIB_To_JPEG_EX(in.kit.get(), 24, 32, 24, in.dib.pixels.data(), in.out.c_str(), 101, 0, 0);
     },
     IMK_ERROR_INVALID_ARGUMENT},
    {"scale_filter_unknown",
     [](Inputs& in) {
         void* out;
         // The InvalidInstance test calls this with filter 1.
         return IMK_RGB_SCALE(in.kit.get(), 32, 24, in.dib.pixels.data(), 8, 8, &out, 2);
     },
     IMK_ERROR_INVALID_ARGUMENT},
    {"transparency_threshold_over_255",
     [](Inputs& in) {
         void* out;
         // One past the largest byte value.
         return IMK_Background_White_To_Transparent(in.kit.get(), 32, 24, 256, in.dib.pixels.data(), &out);
     },
     IMK_ERROR_INVALID_ARGUMENT},
    {"layout_unknown",
     [](Inputs& in) { return IMK_DIB_To_PNG(in.kit.get(), 7, 32, 24, in.dib.pixels.data(), in.out.c_str(), 0, 0); },
     IMK_ERROR_UNSUPPORTED_OUTPUT},
    {"jpeg_decode_layout_unknown",
     [](Inputs& in) {
         // Layout 32 is not one the decoder produces.
         int32_t width, height;
         void* out;
         return IMK_JPEG_To_DIB(in.kit.get(), in.jpeg.data(), static_cast<uint32_t>(in.jpeg.size()), 32, &width,
                                &height, &out);
     },
     IMK_ERROR_UNSUPPORTED_OUTPUT},
    {"tiff_compression_unknown",
     [](Inputs& in) {
         // Compression 8 is not one of the values 1, 4, 5 and 7 accepted elsewhere.
         return IMK_DIB_To_TIFF(in.kit.get(), 24, 32, 24, in.dib.pixels.data(), in.out.c_str(), 8, 0, 0);
     },
     IMK_ERROR_UNSUPPORTED_OUTPUT},
    {"image_file_not_writable",
     [](Inputs& in) {
         return IMK_DIB_To_PNG(in.kit.get(), 24, 32, 24, in.dib.pixels.data(), in.unwritable.c_str(), 0, 0);
     },
     IMK_ERROR_FILE_WRITE},
    {"folder_not_writable_as_file",
     [](Inputs& in) {
         // The folder path names an existing directory, so the file cannot be created there.
         return IMK_DIB_To_TIFF(in.kit.get(), 24, 32, 24, in.dib.pixels.data(), in.folder.c_str(), 5, 0, 0);
     },
     IMK_ERROR_FILE_WRITE},
    {"pdf_not_writable",
     [](Inputs& in) {
         // Failing to write the PDF has its own code, distinct from IMK_ERROR_FILE_WRITE for image
         // files.
         return IMK_JPEG_To_PDF(in.kit.get(), in.jpeg.data(), static_cast<uint32_t>(in.jpeg.size()),
                                in.unwritable.c_str());
     },
     IMK_ERROR_PDF_WRITE},
};

INSTANTIATE_TEST_SUITE_P(Failures, ResultCode, testing::ValuesIn(kErrorCases),
                         [](const testing::TestParamInfo<ErrorCase>& info) { return std::string(info.param.name); });

// Every export refuses a null instance and one already deleted.
TEST(InvalidInstance, EveryExportRefusesNullAndDeletedHandles)
{
    Inputs in;
    // The handle value stays in hand after IMK_Delete, so each export must recognise a deleted
    // instance, not just null.
    void* deleted = IMK_Create();
    ASSERT_EQ(IMK_Delete(deleted), IMK_OK);
    const uint8_t* bytes = in.jpeg.data();
    const uint32_t size = static_cast<uint32_t>(in.jpeg.size());
    const void* dib = in.dib.pixels.data();
    const char16_t* path = in.out.c_str();
    // Output variables shared by every call. Their values are never read, since each call is
    // expected to fail on the handle.
    int32_t a, b, c, d, e;
    void* out;
    uint32_t length;
    const std::vector<std::pair<const char*, std::function<int32_t(void*)>>> exports{
        {"Startup", [&](void* i) { return IMK_Startup(i); }},
        {"Cleanup", [&](void* i) { return IMK_Cleanup(i); }},
        {"Delete", [&](void* i) { return IMK_Delete(i); }},
        {"SetDecodeLimits", [&](void* i) { return IMK_SetDecodeLimits(i, 100, 1); }},
        {"JPEG_To_DIB", [&](void* i) { return IMK_JPEG_To_DIB(i, bytes, size, 3, &a, &b, &out); }},
        {"STREAM_To_DIB", [&](void* i) { return IMK_STREAM_To_DIB(i, bytes, size, &a, &b, &c, &d, &e, &out); }},
        {"IMAGE_To_DIB", [&](void* i) { return IMK_IMAGE_To_DIB(i, path, &a, &b, &c, &d, &e, &out); }},
        {"DIB_To_JPEG", [&](void* i) { return IMK_DIB_To_JPEG(i, 24, 32, 24, dib, 80, 0, 0, &out, &length); }},
        {"DIB_To_JPEG_EX", [&](void* i) { return IMK_DIB_To_JPEG_EX(i, 24, 32, 24, dib, path, 80, 0, 0); }},
        {"DIB_To_BMP", [&](void* i) { return IMK_DIB_To_BMP(i, 24, 32, 24, dib, path, 0, 0); }},
        {"DIB_To_PNG", [&](void* i) { return IMK_DIB_To_PNG(i, 24, 32, 24, dib, path, 0, 0); }},
        {"DIB_To_TIFF", [&](void* i) { return IMK_DIB_To_TIFF(i, 24, 32, 24, dib, path, 1, 0, 0); }},
        {"IMAGE_To_PDF", [&](void* i) { return IMK_IMAGE_To_PDF(i, path, 80, path); }},
        {"JPEG_To_PDF", [&](void* i) { return IMK_JPEG_To_PDF(i, bytes, size, path); }},
        {"JPEG_EXIF", [&](void* i) { return IMK_JPEG_EXIF(i, bytes, size, &a, &b, &c, &d); }},
        {"IMAGE_EXIF", [&](void* i) { return IMK_IMAGE_EXIF(i, path, &a, &b, &c, &d); }},
        {"RGB_SCALE", [&](void* i) { return IMK_RGB_SCALE(i, 32, 24, dib, 8, 8, &out, 1); }},
        {"DIB_CLIP", [&](void* i) { return IMK_DIB_CLIP(i, 24, 32, 24, dib, 0, 0, 8, 8, &out); }},
        {"GRAY_To_RGB", [&](void* i) { return IMK_GRAY_To_RGB(i, 32, 24, dib, &out); }},
        {"White_To_Transparent", [&](void* i) { return IMK_Background_White_To_Transparent(i, 32, 24, 0, dib, &out); }},
    };
    for (const auto& [name, call] : exports) {
        // Each export is tried with null first and then with the deleted handle, and the failure
        // message names both.
        EXPECT_EQ(call(nullptr), IMK_ERROR_INVALID_HANDLE) << name << " with null";
        EXPECT_EQ(call(deleted), IMK_ERROR_INVALID_HANDLE) << name << " after delete";
    }
}

TEST(FailedCalls, LeaveOutputsEmpty)
{
    Inputs in;
    // Every output starts as a non-zero value, so a failed call that leaves any of them untouched
    // is caught.
    int32_t format = 7, width = 7, height = 7, bits = 7, xdpi = 7;
    void* dib = reinterpret_cast<void*>(1);
    const std::vector<uint8_t> broken = cutInScan(in.jpeg);
    ASSERT_EQ(IMK_STREAM_To_DIB(in.kit.get(), broken.data(), static_cast<uint32_t>(broken.size()), &format, &width,
                                &height, &bits, &xdpi, &dib),
              IMK_ERROR_DECODE);
    EXPECT_EQ(dib, nullptr);
    EXPECT_EQ(std::vector<int32_t>({format, width, height, bits, xdpi}), std::vector<int32_t>(5, 0));

    void* data = reinterpret_cast<void*>(1);
    uint32_t length = 7;
    // Layout 9 is unknown, so the encoder fails and must still clear both data and length.
    ASSERT_EQ(IMK_DIB_To_JPEG(in.kit.get(), 9, 32, 24, in.dib.pixels.data(), 80, 0, 0, &data, &length),
              IMK_ERROR_UNSUPPORTED_OUTPUT);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(length, 0u);
}

TEST(FailedCalls, LeaveNoPartialFileBehind)
{
    Inputs in;
    const auto pdf = in.scratch.file("never.pdf");
    // Cutting at 30 bytes fails at the header, as in the jpeg_cut_in_header case, before any PDF
    // content exists.
    const std::vector<uint8_t> broken = cut(in.jpeg, 30);
    ASSERT_EQ(IMK_JPEG_To_PDF(in.kit.get(), broken.data(), static_cast<uint32_t>(broken.size()), utf16(pdf).c_str()),
              IMK_ERROR_JPEG_HEADER);
    // The target path must not exist at all after the failure, not even as an empty file.
    EXPECT_FALSE(std::filesystem::exists(pdf));
}

TEST(ErrorText, EveryCodeHasItsOwnTextAndUnknownCodesNone)
{
    // The codes that must have text. The gaps between them are deliberate, and some of them are
    // probed below.
    const int32_t known[] = {IMK_OK, 1, 2, 3, 5, 6, 9, 30, 40, 41, 47, 48, 50, 51, 52, 53, 59, 60, 72, 80};
    std::set<std::u16string> texts;
    for (int32_t code : known) {
        const char16_t* text = IMK_GetErrorStr(code);
        ASSERT_NE(text, nullptr) << code;
        // insert().second is false when an equal text is already in the set, so two codes sharing
        // a text are caught.
        EXPECT_TRUE(texts.insert(text).second) << "text shared by " << code;
    }
    // Negative codes, gaps in the list (4, 7, 31) and a far-off value must all give null.
    for (int32_t code : {-1, 4, 7, 31, 999})
        EXPECT_EQ(IMK_GetErrorStr(code), nullptr) << code;
}

}  // namespace
