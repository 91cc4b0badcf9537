// The holder's photo on the card front, read with LibIMK.
#include "CardRenderer.h"

#include "common/LibIMK.h"
#include "common/LibUTK.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace velm::gfx {
namespace {

struct ImkInstance {
    // The handle may be null; DrawPhoto checks it before use.
    void* handle = IMK_Create();
    ~ImkInstance()
    {
        if (handle != nullptr)
            IMK_Delete(handle);
    }
};

struct UtkFree {
    // Blocks from both LibUTK and LibIMK are released through UTK_Free.
    void operator()(void* block) const { UTK_Free(block); }
};
using UtkBlock = std::unique_ptr<uint8_t, UtkFree>;

// Copies a 24-bit picture with its top-left corner at (left, top), clipped
// to the card picture.
void Blit(const Dib& dib, const uint8_t* source, int32_t width, int32_t height, int64_t left, int64_t top)
{
    // Source rows are padded to 4 bytes like the card picture's.
    const size_t sourceStride = Dib::StrideOf(width);
    // from and to bound the source columns that land inside the card: left -10, width 100 and card
    // width 50 give columns 10 to 59 at card x 0 to 49.
    const int64_t from = std::max<int64_t>(0, -left);
    const int64_t to = std::min<int64_t>(width, dib.width - left);
    // A photo entirely left or right of the card copies nothing.
    if (from >= to)
        return;
    for (int32_t row = 0; row < height; ++row) {
        const int64_t y = top + row;
        // Rows above or below the card are skipped one by one.
        if (y < 0 || y >= dib.height)
            continue;
        std::memcpy(dib.Pixel(static_cast<int32_t>(left + from), static_cast<int32_t>(y)),
                    source + row * sourceStride + size_t(from) * 3, size_t(to - from) * 3);
    }
}

}  // namespace

bool DrawPhoto(const Dib& dib, const gfx_rect& box, const char* path)
{
    const int64_t boxWidth = int64_t{box.right} - box.left;
    const int64_t boxHeight = int64_t{box.bottom} - box.top;
    // The box is held to the same side limit as the card.
    if (boxWidth <= 0 || boxHeight <= 0 || boxWidth > kMaxSide || boxHeight > kMaxSide)
        return false;
    ImkInstance imk;
    const std::unique_ptr<char16_t, UtkFree> widePath(UTK_UTF8_To_UNICODE(path));
    if (imk.handle == nullptr || !widePath)
        return false;
    int32_t width = 0;
    int32_t height = 0;
    void* pixels = nullptr;
    if (IMK_IMAGE_To_DIB(imk.handle, widePath.get(), nullptr, &width, &height, nullptr, nullptr, &pixels) != IMK_OK)
        return false;
    // Owned from here on, so every later early return frees the decoded photo.
    const UtkBlock photo(static_cast<uint8_t*>(pixels));
    // Fit the whole photo in the box, keeping its proportions.
    const double scale = std::min(double(boxWidth) / width, double(boxHeight) / height);
    // A 400 by 500 photo in a 200 by 200 box gives scale min(0.5, 0.4) = 0.4, so 160 by 200; max
    // keeps each side at least one pixel.
    const int32_t fittedWidth = std::max(1, static_cast<int32_t>(width * scale));
    const int32_t fittedHeight = std::max(1, static_cast<int32_t>(height * scale));
    void* scaledPixels = nullptr;
    if (IMK_RGB_SCALE(imk.handle, width, height, photo.get(), fittedWidth, fittedHeight, &scaledPixels, 1) != IMK_OK)
        return false;
    const UtkBlock scaled(static_cast<uint8_t*>(scaledPixels));
    // Centred with integer halving: the 160-wide photo in a 200-wide box starts 20 columns right
    // of box.left.
    Blit(dib, scaled.get(), fittedWidth, fittedHeight, box.left + (boxWidth - fittedWidth) / 2,
         box.top + (boxHeight - fittedHeight) / 2);
    return true;
}

}  // namespace velm::gfx
