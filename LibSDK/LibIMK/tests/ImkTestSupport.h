// Shared pieces of the LibIMK tests: an instance, scratch folders, synthetic
// DIBs, and the independent readers (Pillow, poppler, libtiff tools).
#ifndef VELM_LIBSDK_LIBIMK_TESTS_IMKTESTSUPPORT_H
#define VELM_LIBSDK_LIBIMK_TESTS_IMKTESTSUPPORT_H

#include "common/LibIMK.h"
#include "common/LibUTK.h"
#include "platform/tests/TempFolder.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace imktest {

// An instance created and started for one test.
class Instance {
public:
    Instance();
    ~Instance();
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;
    void* get() const { return handle_; }

private:
    void* handle_;
};

// A scratch folder removed with everything in it.
class ScratchDir : public velm::platform::test::TempFolder {
public:
    std::filesystem::path file(const std::string& name) const { return *this / name; }
};

std::u16string utf16(const std::filesystem::path& path);

// Memory handed out by LibIMK.
struct UtkFree {
    void operator()(void* block) const { UTK_Free(block); }
};
using UtkBlock = std::unique_ptr<uint8_t[], UtkFree>;
inline UtkBlock adopt(void* block)
{
    return UtkBlock(static_cast<uint8_t*>(block));
}

int bytesPerPixel(int32_t layout);
size_t strideOf(int32_t width, int32_t layout);

// A DIB as callers lay it out; padding bytes are filled with a marker so
// that reading them would show.
struct Dib {
    int32_t layout;
    int32_t width;
    int32_t height;
    std::vector<uint8_t> pixels;

    Dib(int32_t layout, int32_t width, int32_t height);
    uint8_t* at(int32_t x, int32_t y)
    {
        return pixels.data() + strideOf(width, layout) * y + x * bytesPerPixel(layout);
    }
    const uint8_t* at(int32_t x, int32_t y) const
    {
        return pixels.data() + strideOf(width, layout) * y + x * bytesPerPixel(layout);
    }
    void fill(uint8_t blue, uint8_t green, uint8_t red, uint8_t alpha = 255);
    void set(int32_t x, int32_t y, uint8_t blue, uint8_t green, uint8_t red, uint8_t alpha = 255);
};

// Every pixel differs from its neighbours and no two rows or columns are
// alike, so flips, swaps and shifts show. Alpha is 0 on every fourth column.
Dib gradientDib(int32_t layout, int32_t width, int32_t height);
// Four flat quadrants (red, green, blue, white from top-left, clockwise
// ending bottom-left) that survive lossy compression.
Dib quadrantDib(int32_t layout, int32_t width, int32_t height);

// The pixel of a DIB as Pillow reports it for the given Pillow mode.
std::vector<int> expectedPilPixel(const Dib& dib, int32_t x, int32_t y, const std::string& mode);

struct CommandResult {
    int exitCode;
    std::string output;
};
CommandResult run(const std::string& command);
std::string quoted(const std::filesystem::path& path);

struct PilReport {
    int width = 0;
    int height = 0;
    std::string mode;
    int xdpi = 0;  // 0 when the file has none
    int ydpi = 0;
    std::map<std::pair<int, int>, std::vector<int>> pixels;
};
PilReport probeWithPil(const std::filesystem::path& file, const std::vector<std::pair<int, int>>& points = {});
// Runs a Python program with Pillow; its exit code must be 0.
void runPython(const std::string& program);

std::vector<uint8_t> readBytes(const std::filesystem::path& file);
void writeBytes(const std::filesystem::path& file, const std::vector<uint8_t>& bytes);

// A decoded 24-bit DIB from a file, via IMK_IMAGE_To_DIB.
struct Decoded {
    int32_t code = -1;
    int32_t format = -1;
    int32_t width = 0;
    int32_t height = 0;
    int32_t bits = 0;
    int32_t xdpi = 0;
    UtkBlock dib;
    const uint8_t* pixel(int32_t x, int32_t y) const { return dib.get() + strideOf(width, 3) * y + x * 3; }
};
Decoded decodeFile(void* instance, const std::filesystem::path& file);
Decoded decodeBytes(void* instance, const std::vector<uint8_t>& bytes);

}  // namespace imktest

#endif  // VELM_LIBSDK_LIBIMK_TESTS_IMKTESTSUPPORT_H
