/*
 * Turns a reader driver's photo into Base64 text of a JPEG held in a PhotoText. CodePhotoPixels
 * codes pixels already in memory. CodePhotoFile first decodes an image file into pixels with
 * LibIMK, then codes them the same way. Both create a LibIMK instance through CreateImk and finish
 * in Encode. Every buffer and instance is held by a unique_ptr, so each early return frees it.
 * FreshPhotoPath gives the file a driver writes to.
 */
#include "DriverPhoto.h"

#include "common/LibIMK.h"
#include "platform/RuntimeDir.h"

#include <memory>
#include <unistd.h>

namespace velm::kad {
namespace {

constexpr int32_t kJpegQuality = 85;
constexpr int32_t kDpi = 96;

// A LibIMK instance, cleaned up and deleted however the coding ends.
struct ImkRelease {
    void operator()(void* imk) const
    {
        // Cleanup runs before Delete, the reverse of Startup after Create.
        IMK_Cleanup(imk);
        IMK_Delete(imk);
    }
};
using Imk = std::unique_ptr<void, ImkRelease>;
using Owned = std::unique_ptr<void, decltype(&UTK_Free)>;

int32_t ImkFailure(int32_t code)
{
    return code == IMK_ERROR_OUT_OF_MEMORY ? KAD_ERROR_OUT_OF_MEMORY : KAD_ERROR_EXCEPTION;
}

Imk CreateImk(const ReaderDriver& driver)
{
    // Startup runs only on a created instance. A null one is returned for the caller to report as
    // out of memory.
    Imk imk(IMK_Create());
    if (!imk)
        driver.Log(u"IMK_Create() error: Out Of Memory");
    else
        IMK_Startup(imk.get());
    return imk;
}

int32_t Encode(const ReaderDriver& driver, void* imk, int32_t width, int32_t height, const void* pixels,
               PhotoText& photo)
{
    void* jpeg = nullptr;
    uint32_t jpegLength = 0;
    int32_t result =
        IMK_DIB_To_JPEG(imk, IMK_LAYOUT_BGR, width, height, pixels, kJpegQuality, kDpi, kDpi, &jpeg, &jpegLength);
    // The buffer is owned before the result is checked, so it is freed with UTK_Free on failure as
    // well as on success.
    Owned ownedJpeg(jpeg, &UTK_Free);
    if (result != IMK_OK) {
        driver.Log(u"IMK_DIB_To_JPEG() error: %s", IMK_GetErrorStr(result));
        return ImkFailure(result);
    }
    char* text = nullptr;
    size_t textLength = 0;
    result = UTK_EncBase64(jpeg, jpegLength, &text, &textLength);
    if (result != UTK_OK) {
        driver.Log(u"UTK_EncBase64() error: %s", UTK_GetErrorStr(result));
        // An UTK_ERROR_FILE_OPEN from the Base64 coding is reported the same way as running out of
        // memory.
        return result == UTK_ERROR_OUT_OF_MEMORY || result == UTK_ERROR_FILE_OPEN ? KAD_ERROR_OUT_OF_MEMORY
                                                                                  : KAD_ERROR_EXCEPTION;
    }
    // photo is changed only after both steps succeed, so a failed coding leaves the previous photo
    // as it was.
    photo.Reset();
    photo.data = text;
    // textLength is narrowed to 32 bits.
    photo.length = static_cast<uint32_t>(textLength);
    return KAD_OK;
}

}  // namespace

std::string FreshPhotoPath(const char* name)
{
    const std::string folder = platform::PrivateRuntimeDir();
    if (folder.empty())
        return {};
    const std::string path = folder + "/" + name;
    // The result of unlink is not checked, so a path with no file from a previous read is still
    // returned.
    unlink(path.c_str());
    return path;
}

int32_t CodePhotoPixels(const ReaderDriver& driver, int32_t width, int32_t height, const void* pixels, PhotoText& photo)
{
    Imk imk = CreateImk(driver);
    if (!imk)
        return KAD_ERROR_OUT_OF_MEMORY;
    return Encode(driver, imk.get(), width, height, pixels, photo);
}

int32_t CodePhotoFile(const ReaderDriver& driver, const std::string& path, int32_t widenFailure, PhotoText& photo)
{
    // The widened path is freed with UTK_Free on every return.
    std::unique_ptr<char16_t, decltype(&UTK_Free)> widePath(UTK_ANSI_To_UNICODE(path.c_str()), &UTK_Free);
    if (!widePath) {
        driver.Log(u"UTK_ANSI_To_UNICODE() error");
        return widenFailure;
    }
    Imk imk = CreateImk(driver);
    if (!imk)
        return KAD_ERROR_OUT_OF_MEMORY;
    int32_t width = 0, height = 0;
    void* pixels = nullptr;
    const int32_t result =
        IMK_IMAGE_To_DIB(imk.get(), widePath.get(), nullptr, &width, &height, nullptr, nullptr, &pixels);
    // The decoded pixels are owned right away and are freed after Encode has used them, or on
    // failure.
    Owned ownedPixels(pixels, &UTK_Free);
    if (result != IMK_OK) {
        driver.Log(u"IMK_IMAGE_To_DIB(%s) error: %s", widePath.get(), IMK_GetErrorStr(result));
        return ImkFailure(result);
    }
    return Encode(driver, imk.get(), width, height, pixels, photo);
}

}  // namespace velm::kad
