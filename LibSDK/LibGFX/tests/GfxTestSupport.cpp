/*
 * Implements the test canvas, a BGR pixel buffer laid out as a DIB between two runs of guard
 * bytes. Every byte starts as a marker value, so tests can draw into it, ask which pixels differ
 * from the background, and check that nothing touched the guards or the row padding. It also
 * writes a canvas as a PNG through LibIMK and provides the temp folder those pictures go to.
 */
#include "GfxTestSupport.h"

#include "common/LibIMK.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <unistd.h>

namespace gfxtest {

Canvas::Canvas(int32_t width, int32_t height, Bgr background)
    : width_(width),
      height_(height),
      background_(background),
      bytes_(kGuard * 2 + velm::gfx::Dib::StrideOf(width) * height, kMarker)
{
    // Only the width × 3 colour bytes of each row are painted, so the padding bytes and both
    // guards keep the marker that fenceIntact looks for.
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            uint8_t* pixel = dib().Pixel(x, y);
            pixel[0] = background.blue;
            pixel[1] = background.green;
            pixel[2] = background.red;
        }
    }
}

velm::gfx::Dib Canvas::dib()
{
    return {pixels(), width_, height_};
}

Bgr Canvas::at(int32_t x, int32_t y) const
{
    // Reads straight from the buffer past the front guard, with no range check, so x and y must
    // lie inside the picture.
    const uint8_t* pixel = bytes_.data() + kGuard + velm::gfx::Dib::StrideOf(width_) * y + size_t(x) * 3;
    return {pixel[0], pixel[1], pixel[2]};
}

Box Canvas::changedWithin(const Box& area) const
{
    // Starts with left/top at the far edge and right/bottom at -1, so the box stays empty (right <
    // left) when no pixel differs.
    Box box{width_, height_, -1, -1};
    // The requested area is clamped to the canvas, so an area running past the edges only scans
    // real pixels.
    for (int32_t y = std::max(0, area.top); y <= std::min(height_ - 1, area.bottom); ++y) {
        for (int32_t x = std::max(0, area.left); x <= std::min(width_ - 1, area.right); ++x) {
            if (at(x, y) == background_)
                continue;
            box.left = std::min(box.left, x);
            box.top = std::min(box.top, y);
            box.right = std::max(box.right, x);
            box.bottom = std::max(box.bottom, y);
        }
    }
    return box;
}

Box Canvas::changed() const
{
    return changedWithin({0, 0, width_ - 1, height_ - 1});
}

size_t Canvas::changedCount() const
{
    size_t count = 0;
    for (int32_t y = 0; y < height_; ++y) {
        for (int32_t x = 0; x < width_; ++x)
            count += at(x, y) == background_ ? 0 : 1;
    }
    return count;
}

bool Canvas::fenceIntact() const
{
    const size_t stride = velm::gfx::Dib::StrideOf(width_);
    for (size_t i = 0; i < kGuard; ++i) {
        // Checks the guard at both ends of the buffer, walking inwards from the front and from the
        // back.
        if (bytes_[i] != kMarker || bytes_[bytes_.size() - 1 - i] != kMarker)
            return false;
    }
    for (int32_t y = 0; y < height_; ++y) {
        // Row padding runs from width × 3 to the stride: for width 101 that is byte 303 of each
        // 304-byte row.
        for (size_t i = size_t(width_) * 3; i < stride; ++i) {
            if (bytes_[kGuard + stride * y + i] != kMarker)
                return false;
        }
    }
    return true;
}

void Canvas::savePng(const std::filesystem::path& path)
{
    void* imk = IMK_Create();
    const std::string text = path.string();
    const std::u16string wide(text.begin(), text.end());  // test paths are ASCII
    const int32_t result = IMK_DIB_To_PNG(imk, IMK_LAYOUT_BGR, width_, height_, pixels(), wide.c_str(), 200, 200);
    // The LibIMK handle is released before the result is checked, so a failed write still frees it
    // before throwing.
    IMK_Delete(imk);
    if (result != IMK_OK)
        throw std::runtime_error("PNG not written: " + text);
}

std::filesystem::path PictureFolder()
{
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "velm-gfx-pictures";
    // create_directories succeeds when the folder already exists, so every call returns the same
    // folder.
    std::filesystem::create_directories(folder);
    return folder;
}

}  // namespace gfxtest

// fontconfig keeps its process-wide configuration (FcInit) until FcFini,
// which a library must never call while others may still use fontconfig.
// LeakSanitizer reads this in sanitizer builds; elsewhere it is unused.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}
