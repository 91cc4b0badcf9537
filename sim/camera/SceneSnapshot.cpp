// velm-sim-scene: writes one frame of a simulated camera scene to a file,
// to look at, and tells how long the frames took.
//
//   velm-sim-scene desk|face WIDTH HEIGHT OUTPUT [VARIANT [SEED [FRAMES]]]
//
// OUTPUT is a PNG when OpenCV's image codecs are built in, otherwise a
// 24-bit BMP. FRAMES renders that many variants in a row (from VARIANT on)
// and writes the first, to see the cost of a cold and a warm frame.
#include "DeskScene.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <string>
#include <vector>

#ifdef VELM_SCENE_PNG
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#endif

namespace {

constexpr const char* kUsage = "usage: velm-sim-scene desk|face WIDTH HEIGHT OUTPUT [VARIANT [SEED [FRAMES]]]\n";

#ifndef VELM_SCENE_PNG
void PutLittleEndian(std::vector<uint8_t>& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// BMP rows run bottom-up, so they are written in reverse.
bool WriteBmp(const std::string& path, const std::vector<uint8_t>& bgr, int width, int height, size_t stride)
{
    std::vector<uint8_t> out;
    const uint32_t imageBytes = static_cast<uint32_t>(stride * height);
    out.push_back('B');
    out.push_back('M');
    PutLittleEndian(out, 54 + imageBytes, 4);
    PutLittleEndian(out, 0, 4);
    PutLittleEndian(out, 54, 4);
    PutLittleEndian(out, 40, 4);
    PutLittleEndian(out, static_cast<uint32_t>(width), 4);
    PutLittleEndian(out, static_cast<uint32_t>(height), 4);
    PutLittleEndian(out, 1, 2);
    PutLittleEndian(out, 24, 2);
    PutLittleEndian(out, 0, 4);  // no compression
    PutLittleEndian(out, imageBytes, 4);
    PutLittleEndian(out, 2835, 4);  // 72 dpi, in pixels per metre
    PutLittleEndian(out, 2835, 4);
    PutLittleEndian(out, 0, 4);  // no palette
    PutLittleEndian(out, 0, 4);
    for (int y = height - 1; y >= 0; --y)
        out.insert(out.end(), bgr.begin() + static_cast<std::ptrdiff_t>(y * stride),
                   bgr.begin() + static_cast<std::ptrdiff_t>((y + 1) * stride));
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
    return static_cast<bool>(file);
}
#endif

bool WriteImage(const std::string& path, std::vector<uint8_t>& bgr, int width, int height, size_t stride)
{
#ifdef VELM_SCENE_PNG
    return cv::imwrite(path, cv::Mat(height, width, CV_8UC3, bgr.data(), stride));
#else
    return WriteBmp(path, bgr, width, height, stride);
#endif
}

template <class Scene>
int Snapshot(const Scene& scene, int width, int height, const std::string& path, uint32_t variant, int frames)
{
    const size_t stride = (static_cast<size_t>(width) * 3 + 3) & ~size_t{3};
    std::vector<uint8_t> first(stride * height), other(stride * height);
    for (int i = 0; i < frames; ++i) {
        const auto start = std::chrono::steady_clock::now();
        scene.Render(width, height, variant + i, i == 0 ? first.data() : other.data(), stride);
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
        std::printf("frame %u at %dx%d: %.1f ms\n", variant + i, width, height, took.count());
    }
    if (!WriteImage(path, first, width, height, stride)) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 5 || argc > 8) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const std::string kind = argv[1];
    const int width = std::atoi(argv[2]), height = std::atoi(argv[3]);
    const uint32_t variant = argc > 5 ? static_cast<uint32_t>(std::strtoul(argv[5], nullptr, 10)) : 0;
    const uint32_t seed = argc > 6 ? static_cast<uint32_t>(std::strtoul(argv[6], nullptr, 10)) : 1;
    const int frames = argc > 7 ? std::max(1, std::atoi(argv[7])) : 1;
    try {
        if (kind == "desk")
            return Snapshot(velm::sim::DeskScene(seed), width, height, argv[4], variant, frames);
        if (kind == "face")
            return Snapshot(velm::sim::FaceScene(seed), width, height, argv[4], variant, frames);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "velm-sim-scene: %s\n", e.what());
        return 1;
    }
    std::fputs(kUsage, stderr);
    return 2;
}
