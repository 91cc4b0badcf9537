/*
 * Turns the ID card's coded photo into BMP and JPEG bytes and their Base64 text. DecodeIdCardPhoto
 * gets the decoder from PhotoDecoderModule, which loads the library from the folder that holds
 * this module and caches the function once it is found. The photo then passes through files in the
 * card folder: the coded bytes are written, the decoder writes the BMP, and LibIMK turns that BMP
 * into a JPEG that is also written out. A failure before the BMP is read returns early and leaves
 * the store's photo fields untouched.
 */
#include "cards/PhotoStep.h"

#include "common/LibIMK.h"
#include "common/LibUTK.h"
#include "platform/ModulePath.h"
#include "support/CardFolder.h"
#include "support/DiagnosticLog.h"
#include "support/Messages.h"
#include "support/Names.h"

#include <memory>

namespace velm::tandrix {

namespace {
constexpr int32_t kJpegQuality = 100;

struct UtkFree {
    void operator()(void* block) const { UTK_Free(block); }
};

struct ImageKit {
    // instance is set before the constructor body runs, so the body can test it. A null instance
    // skips Startup, and the destructor then skips Cleanup and Delete.
    void* instance = IMK_Create();
    ImageKit()
    {
        if (instance != nullptr)
            IMK_Startup(instance);
    }
    ~ImageKit()
    {
        if (instance != nullptr) {
            IMK_Cleanup(instance);
            IMK_Delete(instance);
        }
    }
};

// Returns an empty vector on any failure. The decoded pixels and the JPEG buffer are held by
// unique_ptrs that call UTK_Free, so an early return at the JPEG step still frees the pixels.
std::vector<uint8_t> JpegOfBmp(const std::vector<uint8_t>& bmp)
{
    ImageKit kit;
    if (kit.instance == nullptr)
        return {};
    int32_t width = 0, height = 0;
    void* dib = nullptr;
    if (IMK_STREAM_To_DIB(kit.instance, bmp.data(), static_cast<uint32_t>(bmp.size()), nullptr, &width, &height,
                          nullptr, nullptr, &dib) != IMK_OK)
        return {};
    std::unique_ptr<void, UtkFree> pixels(dib);
    void* data = nullptr;
    uint32_t length = 0;
    if (IMK_DIB_To_JPEG(kit.instance, IMK_LAYOUT_BGR, width, height, pixels.get(), kJpegQuality, 0, 0, &data,
                        &length) != IMK_OK)
        return {};
    std::unique_ptr<void, UtkFree> jpeg(data);
    const auto* bytes = static_cast<const uint8_t*>(jpeg.get());
    return std::vector<uint8_t>(bytes, bytes + length);
}

std::string Base64Of(const std::vector<uint8_t>& bytes)
{
    char* text = nullptr;
    size_t length = 0;
    if (UTK_EncBase64(bytes.data(), bytes.size(), &text, &length) != UTK_OK)
        return {};
    // Exactly length characters are copied, so the result does not depend on a terminating zero. A
    // failed encoding gives an empty string.
    std::unique_ptr<char, UtkFree> owned(text);
    return std::string(owned.get(), length);
}

// Its address is used only to find the module that contains this code, so the decoder is looked
// for in that module's folder.
void Anchor() {}
}  // namespace

GetBmpFunction PhotoDecoderModule::Resolve()
{
    // Once a function is cached, the library is never reopened. A library that opens but lacks the
    // export is closed again, so a later call retries from the start.
    if (function_ != nullptr)
        return function_;
    std::string folder = platform::DirectoryOf(platform::ModulePathOf(reinterpret_cast<const void*>(&Anchor)));
    if (!library_.Open(folder + "/" + names::kPhotoDecoder.here))
        return nullptr;
    function_ = library_.Function<GetBmpFunction>(names::kPhotoDecoderFunction);
    if (function_ == nullptr)
        library_.Close();
    return function_;
}

void DecodeIdCardPhoto(PhotoDecoderModule& decoder, const DiagnosticLog& log, IdCardStore* store)
{
    GetBmpFunction getBmp = decoder.Resolve();
    if (getBmp == nullptr) {
        log.Write(messages::kNoPhotoDecoder);
        return;
    }
    std::string codedPath = CardFilePath(names::kCodedPhotoFile);
    std::string bmpPath = CardFilePath(names::kDecodedPhotoFile);
    std::string jpegPath = CardFilePath(names::kJpegPhotoFile);
    // The three old files are removed first, so a BMP or JPEG left by an earlier read cannot be
    // taken for this one. An empty coded path, or a failure to remove any file, ends the step.
    if (codedPath.empty() || !RemoveCardFile(codedPath) || !RemoveCardFile(bmpPath) || !RemoveCardFile(jpegPath))
        return;
    const auto& coded = store->blocks.photo;
    if (!WriteCardFile(codedPath, coded.data(), coded.size()) ||
        getBmp(codedPath.c_str(), kSerialInterface) != kGetBmpSuccess)
        return;
    std::vector<uint8_t> bmp;
    // ReadCardFile is given the fixed photo size, 38862 bytes, which is a 102 by 126 image at 24
    // bits per pixel.
    if (!ReadCardFile(bmpPath, kBmpPhotoSize, &bmp))
        return;
    store->bmp = std::move(bmp);
    std::vector<uint8_t> jpeg = JpegOfBmp(store->bmp);
    // A JPEG is kept only when the conversion worked and the result is no larger than the
    // 38862-byte BMP. The result of writing the JPEG file is ignored.
    if (!jpeg.empty() && jpeg.size() <= kMaxJpegSize) {
        store->jpeg = std::move(jpeg);
        WriteCardFile(jpegPath, store->jpeg.data(), store->jpeg.size());
    }
    // Both Base64 strings are built from the store's byte fields as they stand after the steps
    // above.
    store->jpegBase64 = Base64Of(store->jpeg);
    store->bmpBase64 = Base64Of(store->bmp);
}

}  // namespace velm::tandrix
