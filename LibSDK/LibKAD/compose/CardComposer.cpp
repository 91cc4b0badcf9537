/*
 * Builds a printable ID-card page. It copies the loaded front and back templates, draws the card's
 * text onto each side with a GDI renderer, and draws the holder's photo on the front. It then
 * places both sides on one white BGR page as LayOutPage arranges them and writes the page as BMP,
 * JPEG or PNG, chosen by the output path, readable by the owner only. The photo arrives as Base64:
 * it is decoded to a JPEG in the private runtime folder, and PRX_RemoveWhiteBackground turns it
 * into a PNG that the renderer draws. When the photo cannot be prepared, the card is still drawn,
 * just without it.
 */
#include "CardComposer.h"

#include "CardLayout.h"
#include "Errors.h"
#include "common/LibGFX.h"
#include "common/LogSafe.h"
#include "common/LibIMK.h"
#include "common/LibPRX.h"
#include "platform/FileBytes.h"
#include "platform/RuntimeDir.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace velm::kad {
namespace {

// Written as both resolutions of every page file; the quality applies to JPEG output only.
constexpr int32_t kDpi = 200;
constexpr int32_t kJpegQuality = 80;

// Lets every return after a successful GDI_Create release the renderer through GDI_Delete.
struct RendererDeleter {
    void operator()(void* renderer) const { GDI_Delete(renderer); }
};
using Renderer = std::unique_ptr<void, RendererDeleter>;

// Gives an empty path when there is no private runtime folder, and PreparePhoto takes that to mean
// no photo.
std::string RuntimeFile(const char* name)
{
    const std::string folder = platform::PrivateRuntimeDir();
    return folder.empty() ? std::string() : folder + "/" + name;
}

// LibIMK's result as the composition's.
int32_t SaveResult(int32_t imk)
{
    // Any code not listed becomes KAD_ERROR_EXCEPTION.
    switch (imk) {
    case IMK_OK:
        return KAD_OK;
    case IMK_ERROR_OUT_OF_MEMORY:
    case IMK_ERROR_DECODE_MEMORY:
        return KAD_ERROR_OUT_OF_MEMORY;
    case IMK_ERROR_FILE_MISSING:
    case 49:
    case IMK_ERROR_FILE_WRITE:
        return KAD_ERROR_SAVE_IMAGE;
    default:
        return KAD_ERROR_EXCEPTION;
    }
}

// The card and its photo are personal data: readable by the owner only.
void KeepPrivate(const char* path)
{
    // S_IRUSR | S_IWUSR is mode 0600, and the result of chmod is not checked.
    chmod(path, S_IRUSR | S_IWUSR);
}

void Place(std::vector<uint8_t>& page, int32_t pageWidth, const SidePlace& side, const uint8_t* card)
{
    // Page rows are padded up to 4 bytes; for example, width 1001 needs 3003 bytes, and
    // (24024+31)/32*4 gives 3004.
    const size_t pageStride = (size_t(pageWidth) * 24 + 31) / 32 * 4;
    // Copies side.height rows of side.width*3 bytes from card rows kCardStride apart to (side.x,
    // side.y) on the page. The side must lie inside the page, because nothing here checks it.
    for (int32_t row = 0; row < side.height; ++row)
        memcpy(page.data() + size_t(side.y + row) * pageStride + size_t(side.x) * 3, card + size_t(row) * kCardStride,
               size_t(side.width) * 3);
}

}  // namespace

std::string PhotoJpegPath()
{
    return RuntimeFile("id_header.jpg");
}
std::string PhotoPngPath()
{
    return RuntimeFile("id_header.png");
}

std::string CardComposer::PreparePhoto(uint32_t photoLength, const char* photo)
{
    const std::string jpegPath = PhotoJpegPath();
    const std::string pngPath = PhotoPngPath();
    // Both paths come from the same folder, so checking one is enough.
    if (jpegPath.empty())
        return {};
    // The last holder's photo never reaches this card.
    unlink(jpegPath.c_str());
    unlink(pngPath.c_str());
    void* bytes = nullptr;
    size_t size = 0;
    // The decoded bytes are handed to owned at once, so every return below frees them.
    const int32_t decoded = UTK_DecBase64(photo, photoLength, &bytes, &size);
    std::unique_ptr<void, decltype(&UTK_Free)> owned(bytes, &UTK_Free);
    if (decoded != UTK_OK) {
        UTK_Log_Print(log_, u"KAD::compose_id_template::UTK_DecBase64() error: %s", UTK_GetErrorStr(decoded));
        return {};
    }
    // An empty photo is treated as no photo, not as an error.
    if (size == 0)
        return {};
    const int fd = platform::CreatePrivateFile(jpegPath);
    if (fd < 0) {
        const int error = errno;
        UTK_Log_Print(log_, u"KAD::compose_id_template::CreateFile(%hs) error: %d", LogSafe(jpegPath).c_str(), error);
        return {};
    }
    const bool written = platform::WriteAll(fd, bytes, size);
    close(fd);
    if (!written) {
        const int error = errno;
        UTK_Log_Print(log_, u"KAD::compose_id_template::WriteFile(%hs) error: %d", LogSafe(jpegPath).c_str(), error);
        return {};
    }
    owned.reset();
    // On failure the card goes on without a photo.
    if (PRX_RemoveWhiteBackground(jpegPath.c_str(), pngPath.c_str()) != PRX_OK)
        return {};
    KeepPrivate(pngPath.c_str());
    return pngPath;
}

int32_t CardComposer::Compose(const char16_t* path, int32_t layout, int32_t orientation, uint32_t photoLength,
                              const char* photo, const kad_id_card& card)
{
    // An unknown format is refused before any rendering work starts.
    const ImageFormat format = FormatOfPath(path);
    if (format == ImageFormat::Unknown)
        return KAD_ERROR_IMAGE_FORMAT;
    PageLayout page;
    // An invalid layout or orientation is reported as KAD_ERROR_CARD_TYPE.
    if (!LayOutPage(layout, orientation, &page))
        return KAD_ERROR_CARD_TYPE;
    if (!templates_.Loaded()) {
        UTK_Log_Print(log_, u"KAD::Compose() error: the card templates are not loaded");
        return KAD_ERROR_FIND_RESOURCE;
    }
    // The text is drawn onto copies, so the loaded templates stay clean for the next composition.
    std::vector<uint8_t> front(templates_.front.pixels);
    std::vector<uint8_t> back(templates_.back.pixels);

    Renderer renderer(GDI_Create());
    if (!renderer) {
        UTK_Log_Print(log_, u"KAD::Compose::GDI_Create() error: Out Of Memory");
        return KAD_ERROR_OUT_OF_MEMORY;
    }
    const int32_t started = GDI_Startup(renderer.get(), kCardWidth, kCardHeight, 0);
    if (started != GFX_OK) {
        UTK_Log_Print(log_, u"KAD::Compose::GDI_Startup() error: %s", GFX_GetErrorStr(started));
        return KAD_ERROR_GDI;
    }
    // An empty path means the front is drawn with no photo box.
    const std::string photoPng = PreparePhoto(photoLength, photo);
    const std::vector<gfx_text_item> frontItems = FrontItems(card);
    GDI_RenderEx(renderer.get(), kCardWidth, kCardHeight, front.data(), int32_t(frontItems.size()), frontItems.data(),
                 photoPng.empty() ? nullptr : &kPhotoBox, photoPng.empty() ? nullptr : photoPng.c_str());
    const std::vector<gfx_text_item> backItems = BackItems(card);
    GDI_RenderEx(renderer.get(), kCardWidth, kCardHeight, back.data(), int32_t(backItems.size()), backItems.data(),
                 nullptr, nullptr);
    GDI_Cleanup(renderer.get());

    const size_t stride = (size_t(page.width) * 24 + 31) / 32 * 4;
    // The page starts all white (0xFF), so whatever the two sides do not cover stays white.
    std::vector<uint8_t> pixels(stride * page.height, 0xFF);
    Place(pixels, page.width, page.sides[0], front.data());
    Place(pixels, page.width, page.sides[1], back.data());
    return WritePage(path, static_cast<int>(format), page.width, page.height, pixels.data());
}

int32_t CardComposer::WritePage(const char16_t* path, int format, int32_t width, int32_t height, const uint8_t* pixels)
{
    // IMK_Delete releases the instance on every return.
    std::unique_ptr<void, int32_t (*)(void*)> imk(IMK_Create(), &IMK_Delete);
    if (!imk) {
        UTK_Log_Print(log_, u"KAD::Compose::PXM_Create() error: Out Of Memory");
        return KAD_ERROR_OUT_OF_MEMORY;
    }
    IMK_Startup(imk.get());
    int32_t result = IMK_OK;
    // Holds the writer's name only for the error log line.
    const char16_t* call = u"";
    switch (static_cast<ImageFormat>(format)) {
    case ImageFormat::Bmp:
        call = u"IMK_DIB_To_BMP";
        result = IMK_DIB_To_BMP(imk.get(), IMK_LAYOUT_BGR, width, height, pixels, path, kDpi, kDpi);
        break;
    case ImageFormat::Jpeg:
        call = u"IMK_DIB_To_JPEG_EX";
        result = IMK_DIB_To_JPEG_EX(imk.get(), IMK_LAYOUT_BGR, width, height, pixels, path, kJpegQuality, kDpi, kDpi);
        break;
    // Any format that is not BMP or JPEG is written as PNG.
    default:
        call = u"IMK_DIB_To_PNG";
        result = IMK_DIB_To_PNG(imk.get(), IMK_LAYOUT_BGR, width, height, pixels, path, kDpi, kDpi);
        break;
    }
    if (result != IMK_OK)
        UTK_Log_Print(log_, u"KAD::Compose::%s(%s) error: %s", call, LogSafe(path).c_str(), IMK_GetErrorStr(result));
    IMK_Cleanup(imk.get());
    // The permissions are narrowed only for a file that was written, and chmod needs the path in
    // UTF-8; if that conversion fails, the step is skipped.
    if (result == IMK_OK) {
        std::unique_ptr<char, decltype(&UTK_Free)> utf8(UTK_UNICODE_To_UTF8(path), &UTK_Free);
        if (utf8)
            KeepPrivate(utf8.get());
    }
    return SaveResult(result);
}

}  // namespace velm::kad
