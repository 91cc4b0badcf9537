// Shared pieces of the LibGFX tests: a bitmap fenced by guard bytes, the
// box of the pixels a drawing changed, scratch folders.
#ifndef VELM_LIBSDK_LIBGFX_TESTS_GFXTESTSUPPORT_H
#define VELM_LIBSDK_LIBGFX_TESTS_GFXTESTSUPPORT_H

#include "Dib.h"
#include "platform/tests/TempFolder.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace gfxtest {

struct Box {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = -1;   // inclusive
    int32_t bottom = -1;  // inclusive
    bool empty() const { return right < left; }
    int32_t width() const { return empty() ? 0 : right - left + 1; }
    int32_t height() const { return empty() ? 0 : bottom - top + 1; }
};

struct Bgr {
    uint8_t blue;
    uint8_t green;
    uint8_t red;
    bool operator==(const Bgr& other) const { return blue == other.blue && green == other.green && red == other.red; }
};

// A DIB filled with one colour, with guard bytes before and after it and a
// marker in every row's padding, so that a write outside the picture shows.
class Canvas {
public:
    Canvas(int32_t width, int32_t height, Bgr background = {255, 255, 255});
    velm::gfx::Dib dib();
    uint8_t* pixels() { return bytes_.data() + kGuard; }
    Bgr at(int32_t x, int32_t y) const;
    // Every pixel whose colour differs from the background.
    Box changed() const;
    size_t changedCount() const;
    Box changedWithin(const Box& area) const;
    bool fenceIntact() const;
    // Writes a PNG with LibIMK (for looking at it, and for outside checks).
    void savePng(const std::filesystem::path& path);
    int32_t width() const { return width_; }
    int32_t height() const { return height_; }

private:
    static constexpr size_t kGuard = 64;
    static constexpr uint8_t kMarker = 0xA5;
    int32_t width_;
    int32_t height_;
    Bgr background_;
    std::vector<uint8_t> bytes_;
};

class ScratchDir : public velm::platform::test::TempFolder {
public:
    std::filesystem::path path() const { return Path(); }
    std::filesystem::path file(const std::string& name) const { return *this / name; }
};

// Where tests leave pictures a developer may want to look at.
std::filesystem::path PictureFolder();

}  // namespace gfxtest

#endif  // VELM_LIBSDK_LIBGFX_TESTS_GFXTESTSUPPORT_H
