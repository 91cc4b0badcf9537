/*
 * Implements the shared test helpers: a wrapper that creates, starts, cleans up and deletes a
 * LibIMK instance, synthetic DIBs with 4-byte-aligned rows, and wrappers that run shell commands,
 * Python scripts and the Pillow probe and parse their output. The decoding helpers hand LibIMK's
 * output buffer to a UtkBlock, so it is released with UTK_Free when the Decoded goes away.
 * Dib::set, gradientDib and quadrantDib all write through at(), which uses strideOf, so the row
 * padding filled in the constructor stays untouched.
 */
#include "ImkTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <stdexcept>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <sys/wait.h>

namespace imktest {

// Failures are recorded with EXPECT and construction goes on, so the destructor still runs Cleanup
// and then Delete on whatever handle was made.
Instance::Instance() : handle_(IMK_Create())
{
    EXPECT_NE(handle_, nullptr);
    EXPECT_EQ(IMK_Startup(handle_), IMK_OK);
}

Instance::~Instance()
{
    EXPECT_EQ(IMK_Cleanup(handle_), IMK_OK);
    EXPECT_EQ(IMK_Delete(handle_), IMK_OK);
}

// Decodes UTF-8 by the lead byte's range into 0 to 3 continuation bytes, then splits code points
// above U+FFFF into a surrogate pair; for U+1F600, 0xF600 gives 0xD800+0x3D and 0xDC00+0x200.
std::u16string utf16(const std::filesystem::path& path)
{
    const std::string utf8 = path.u8string();
    std::u16string out;
    for (size_t i = 0; i < utf8.size();) {
        unsigned char lead = static_cast<unsigned char>(utf8[i]);
        int extra = lead < 0x80 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
        char32_t value = extra == 0 ? lead : lead & (0x3F >> extra);
        for (int k = 1; k <= extra; ++k)
            value = (value << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        i += 1 + extra;
        if (value >= 0x10000) {
            value -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (value >> 10));
            out += static_cast<char16_t>(0xDC00 + (value & 0x3FF));
        } else {
            out += static_cast<char16_t>(value);
        }
    }
    return out;
}

int bytesPerPixel(int32_t layout)
{
    // Layout 4 takes 4 bytes and layout 6 takes one; every other value, including the 24 the tests
    // pass, takes 3.
    return layout == 4 ? 4 : layout == 6 ? 1 : 3;
}

size_t strideOf(int32_t width, int32_t layout)
{
    // Rounds a row up to a multiple of 4 bytes: width 5 at 3 bytes per pixel is 15, and (15+3)&~3
    // gives 16.
    return (static_cast<size_t>(width) * bytesPerPixel(layout) + 3) & ~size_t(3);
}

Dib::Dib(int32_t layout, int32_t width, int32_t height)
    : layout(layout), width(width), height(height), pixels(strideOf(width, layout) * height, 0xEE)
{
}

// Channels are stored blue, green, red; alpha is written only for layout 4 and dropped for 3-byte
// layouts.
void Dib::set(int32_t x, int32_t y, uint8_t blue, uint8_t green, uint8_t red, uint8_t alpha)
{
    uint8_t* px = at(x, y);
    if (layout == 6) {
        px[0] = blue;  // grey DIBs keep their level in the first channel argument
        return;
    }
    px[0] = blue;
    px[1] = green;
    px[2] = red;
    if (layout == 4)
        px[3] = alpha;
}

void Dib::fill(uint8_t blue, uint8_t green, uint8_t red, uint8_t alpha)
{
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            set(x, y, blue, green, red, alpha);
}

// Channel values wrap through the uint8_t casts: red at x = 41 is 200 - 205 = -5, stored as 251.
Dib gradientDib(int32_t layout, int32_t width, int32_t height)
{
    Dib dib(layout, width, height);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            dib.set(x, y, static_cast<uint8_t>(x * 7 + y * 3), static_cast<uint8_t>(y * 11 + 5),
                    static_cast<uint8_t>(200 - x * 5), x % 4 == 3 ? 0 : 255);
    return dib;
}

Dib quadrantDib(int32_t layout, int32_t width, int32_t height)
{
    Dib dib(layout, width, height);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            // Halves use integer division, so with width 5 the right side starts at x = 2 and gets
            // three columns.
            bool right = x >= width / 2, bottom = y >= height / 2;
            // Layout 6 gets grey levels instead: 20 top-left, 160 top-right, 80 bottom-left and
            // 220 bottom-right.
            if (layout == 6)
                dib.set(x, y, static_cast<uint8_t>((right ? 160 : 20) + (bottom ? 60 : 0)), 0, 0);
            else if (!right && !bottom)
                dib.set(x, y, 0, 0, 255);  // red
            else if (right && !bottom)
                dib.set(x, y, 0, 255, 0);  // green
            else if (right && bottom)
                dib.set(x, y, 255, 0, 0);  // blue
            else
                dib.set(x, y, 255, 255, 255);
        }
    return dib;
}

std::vector<int> expectedPilPixel(const Dib& dib, int32_t x, int32_t y, const std::string& mode)
{
    const uint8_t* px = dib.at(x, y);
    if (dib.layout == 6)
        return mode == "L" ? std::vector<int>{px[0]} : std::vector<int>{px[0], px[0], px[0]};
    // Reverses the stored blue-green-red order into Pillow's red-green-blue; RGBA adds alpha from
    // layout 4, or 255 otherwise.
    std::vector<int> rgb{px[2], px[1], px[0]};
    if (mode == "RGBA")
        rgb.push_back(dib.layout == 4 ? px[3] : 255);
    return rgb;
}

CommandResult run(const std::string& command)
{
    CommandResult result{-1, {}};
    std::FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe)
        return result;
    std::array<char, 4096> buffer{};
    size_t got;
    while ((got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        result.output.append(buffer.data(), got);
    int status = pclose(pipe);
    // exitCode stays -1 when popen fails or the child did not exit normally, such as on a signal.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string quoted(const std::filesystem::path& path)
{
    std::string out = "'";
    for (char c : path.string())
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

PilReport probeWithPil(const std::filesystem::path& file, const std::vector<std::pair<int, int>>& points)
{
    // Points are passed as x,y words after the file; the probe answers with lines keyed size,
    // mode, dpi or pixel, and any other key is ignored.
    std::string command = std::string(VELM_PYTHON) + " " + IMK_PIL_PROBE + " " + quoted(file);
    for (const auto& [x, y] : points)
        command += " " + std::to_string(x) + "," + std::to_string(y);
    const CommandResult result = run(command);
    EXPECT_EQ(result.exitCode, 0) << result.output;
    PilReport report;
    std::istringstream lines(result.output);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string key;
        words >> key;
        if (key == "size") {
            words >> report.width >> report.height;
        } else if (key == "mode") {
            words >> report.mode;
        } else if (key == "dpi") {
            words >> report.xdpi >> report.ydpi;  // "none" leaves both 0
        } else if (key == "pixel") {
            int x, y, value;
            words >> x >> y;
            std::vector<int> values;
            while (words >> value)
                values.push_back(value);
            report.pixels[{x, y}] = values;
        }
    }
    return report;
}

void runPython(const std::string& program)
{
    ScratchDir scratch;
    const auto script = scratch.file("make.py");
    // The temporary stream is closed at the end of this statement, so the script is flushed before
    // Python runs it.
    std::ofstream(script) << program;
    const CommandResult result = run(std::string(VELM_PYTHON) + " " + quoted(script));
    // As a fatal assertion inside a helper, this returns only from runPython; the calling test
    // goes on.
    ASSERT_EQ(result.exitCode, 0) << result.output;
}

std::vector<uint8_t> readBytes(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeBytes(const std::filesystem::path& file, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

Decoded decodeFile(void* instance, const std::filesystem::path& file)
{
    Decoded decoded;
    // dib starts null, so adopt holds nothing if the decoder leaves it unset on failure.
    void* dib = nullptr;
    decoded.code = IMK_IMAGE_To_DIB(instance, utf16(file).c_str(), &decoded.format, &decoded.width, &decoded.height,
                                    &decoded.bits, &decoded.xdpi, &dib);
    decoded.dib = adopt(dib);
    return decoded;
}

Decoded decodeBytes(void* instance, const std::vector<uint8_t>& bytes)
{
    Decoded decoded;
    void* dib = nullptr;
    decoded.code = IMK_STREAM_To_DIB(instance, bytes.data(), static_cast<uint32_t>(bytes.size()), &decoded.format,
                                     &decoded.width, &decoded.height, &decoded.bits, &decoded.xdpi, &dib);
    decoded.dib = adopt(dib);
    return decoded;
}

}  // namespace imktest
