/*
 * Turns a sensor's 8-bit gray fingerprint into a saved file or an encoded string.
 * SaveFingerprintImage pads the rows for LibIMK, asks LibIMK for a 24-bit colour copy, paints its
 * dark pixels blue and hands the result to SaveDib. SaveDib writes a BMP, JPEG or PNG file, or
 * builds a Base64 JPEG string. If the colour copy fails, the padded gray image is saved instead.
 * One LibIMK instance lives for each save, and PublicResult folds the LibIMK and encoding codes
 * into three public results.
 */
#include "FingerprintImage.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "common/LibIMK.h"
#include "common/LibTMB.h"

namespace velm::tmb {
namespace {

constexpr int32_t kDpi = 96;
constexpr int32_t kJpegQuality = 80;
// This is the layout passed to LibIMK for the colour DIB; kLayoutGray is used for the gray
// fallback.
constexpr int32_t kLayoutColour = 0;
constexpr int32_t kLayoutGray = IMK_LAYOUT_GREY;
// The encoding of format 50 failed for want of memory (LibUTK's side).
constexpr int32_t kEncodeMemory = 9;

// One LibIMK instance for the length of one save.
class ImageKit {
public:
    // The result of IMK_Startup is not checked; only a failed IMK_Create shows, through Get
    // returning null.
    ImageKit() : instance_(IMK_Create())
    {
        if (instance_ != nullptr)
            IMK_Startup(instance_);
    }
    ~ImageKit()
    {
        if (instance_ != nullptr) {
            IMK_Cleanup(instance_);
            IMK_Delete(instance_);
        }
    }
    ImageKit(const ImageKit&) = delete;
    ImageKit& operator=(const ImageKit&) = delete;
    void* Get() const { return instance_; }

private:
    void* instance_;
};

// Builds the JPEG in memory, Base64-encodes it and widens it into a system string in *text. Every
// failure after the JPEG step, including any UTK_EncBase64 error, returns kEncodeMemory, which
// PublicResult reports as out of memory.
int32_t SaveBase64(UTK_LOG log, void* imk, int32_t layout, int width, int height, const void* dib, char16_t** text)
{
    void* jpeg = nullptr;
    uint32_t length = 0;
    int32_t rc = IMK_DIB_To_JPEG(imk, layout, width, height, dib, kJpegQuality, kDpi, kDpi, &jpeg, &length);
    if (rc != 0) {
        UTK_Log_Print(log, u"TMB::SaveDataToFile::IMK_DIB_To_JPEG() error: %s", IMK_GetErrorStr(rc));
        return rc;
    }
    char* narrow = nullptr;
    size_t narrowLength = 0;
    rc = UTK_EncBase64(jpeg, length, &narrow, &narrowLength);
    UTK_Free(jpeg);
    if (rc != 0) {
        UTK_Log_Print(log, u"TMB_SaveDataToFile::UTK_EncBase64() error: %s", UTK_GetErrorStr(rc));
        return kEncodeMemory;
    }
    // Base64 output is ASCII, so each char widens to one UTF-16 unit with its value unchanged.
    std::u16string wide(narrow, narrow + narrowLength);
    UTK_Free(narrow);
    *text = UTK_SysAllocStringLen(wide.c_str(), static_cast<uint32_t>(wide.size()));
    if (*text == nullptr) {
        UTK_Log_Print(log, u"TMB::SaveDataToFile::SysAllocStringByteLen() error: Out Of Memory");
        return kEncodeMemory;
    }
    return 0;
}

// path is used only by the three file formats, and text only by Base64. Each LibIMK error is
// logged together with the path and returned unchanged.
int32_t SaveDib(UTK_LOG log, void* imk, int32_t format, const char16_t* path, int32_t layout, int width, int height,
                const void* dib, char16_t** text)
{
    int32_t rc = 0;
    switch (format) {
    case TMB_IMAGE_BMP:
        rc = IMK_DIB_To_BMP(imk, layout, width, height, dib, path, kDpi, kDpi);
        if (rc != 0)
            UTK_Log_Print(log, u"TMB::SaveDataToFile::IMK_DIB_To_BMP(%s) error: %s", path, IMK_GetErrorStr(rc));
        return rc;
    case TMB_IMAGE_JPEG:
        rc = IMK_DIB_To_JPEG_EX(imk, layout, width, height, dib, path, kJpegQuality, kDpi, kDpi);
        if (rc != 0)
            UTK_Log_Print(log, u"TMB::SaveDataToFile::IMK_DIB_To_JPEG_EX(%s) error: %s", path, IMK_GetErrorStr(rc));
        return rc;
    case TMB_IMAGE_PNG:
        rc = IMK_DIB_To_PNG(imk, layout, width, height, dib, path, kDpi, kDpi);
        if (rc != 0)
            UTK_Log_Print(log, u"TMB::SaveDataToFile::IMK_DIB_To_PNG(%s) error: %s", path, IMK_GetErrorStr(rc));
        return rc;
    case TMB_IMAGE_BASE64:
        return SaveBase64(log, imk, layout, width, height, dib, text);
    default:
        return IMK_ERROR_INVALID_ARGUMENT;
    }
}

int32_t PublicResult(int32_t rc)
{
    if (rc == 0)
        return TMB_OK;
    if (rc == kEncodeMemory || rc == IMK_ERROR_OUT_OF_MEMORY || rc == IMK_ERROR_DECODE_MEMORY)
        return TMB_ERROR_OUT_OF_MEMORY;
    return TMB_ERROR_SAVE_IMAGE;
}

}  // namespace

bool IsImageFormat(int32_t format)
{
    return format == TMB_IMAGE_NONE || format == TMB_IMAGE_BMP || format == TMB_IMAGE_JPEG || format == TMB_IMAGE_PNG ||
           format == TMB_IMAGE_BASE64;
}

void PaintRidgesBlue(uint8_t* dib, int width, int height)
{
    // Rows of a 24-bit DIB are padded to a multiple of 4 bytes. For example, width 5 gives
    // (5*24+31)/32*4 = 16, so each row holds 15 pixel bytes and one pad byte.
    const size_t stride = ((static_cast<size_t>(width) * 24 + 31) / 32) * 4;
    for (int y = 0; y < height; ++y) {
        uint8_t* pixel = dib + stride * y;
        for (int x = 0; x < width; ++x, pixel += 3) {
            // DIB pixels are stored blue, green, red, so writing 255,0,0 gives pure blue. A blue
            // byte of 120 is recoloured; one of 230 is left as it is.
            if (pixel[0] < kRidgeLevel) {
                pixel[0] = 255;
                pixel[1] = 0;
                pixel[2] = 0;
            }
        }
    }
}

int32_t SaveFingerprintImage(UTK_LOG log, int32_t format, const char16_t* path, const uint8_t* gray, int width,
                             int height, char16_t** text)
{
    *text = nullptr;
    ImageKit imk;
    if (imk.Get() == nullptr)
        return TMB_ERROR_OUT_OF_MEMORY;
    // LibIMK's gray DIBs have their rows padded to 4 bytes; the sensors' do not.
    const size_t stride = (static_cast<size_t>(width) + 3) & ~static_cast<size_t>(3);
    std::vector<uint8_t> padded;
    try {
        padded.resize(stride * height);
    } catch (const std::bad_alloc&) {
        return TMB_ERROR_OUT_OF_MEMORY;
    }
    // Copies each width-byte source row into its padded slot; the pad bytes stay zero from resize.
    for (int y = 0; y < height; ++y)
        std::memcpy(padded.data() + stride * y, gray + static_cast<size_t>(width) * y, width);
    void* colour = nullptr;
    int32_t rc = 0;
    // The colour copy is freed with UTK_Free after saving. When the conversion fails, the gray
    // image is saved without blue ridges.
    if (IMK_GRAY_To_RGB(imk.Get(), width, height, padded.data(), &colour) == 0) {
        PaintRidgesBlue(static_cast<uint8_t*>(colour), width, height);
        rc = SaveDib(log, imk.Get(), format, path, kLayoutColour, width, height, colour, text);
        UTK_Free(colour);
    } else {
        rc = SaveDib(log, imk.Get(), format, path, kLayoutGray, width, height, padded.data(), text);
    }
    return PublicResult(rc);
}

}  // namespace velm::tmb
