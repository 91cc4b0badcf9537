// Per-frame cost of the preview pipeline: a 2592x1944 camera frame to a
// 640x480 preview, decoded with the DCT reduction the pipeline uses against
// the naive full decode, scale and encode, measured alternately in the same
// run. Prints both medians and their ratio.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "DeskScene.h"
#include "camera/CCamera.h"
#include "common/LibIMK.h"
#include "common/LibUTK.h"

namespace {

constexpr int kWidth = 2592;
constexpr int kHeight = 1944;
constexpr double kTargetRatio = 0.5;

double Median(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 40;
    void* imk = IMK_Create();
    IMK_Startup(imk);

    // A camera frame as the simulated document camera sends it.
    const size_t stride = (kWidth * 3 + 3) & ~3;
    std::vector<uint8_t> scene(stride * kHeight);
    velm::sim::DeskScene().Render(kWidth, kHeight, 0, scene.data(), stride);
    void* jpeg = nullptr;
    uint32_t length = 0;
    if (IMK_DIB_To_JPEG(imk, 24, kWidth, kHeight, scene.data(), 85, 96, 96, &jpeg, &length) != 0) {
        std::fprintf(stderr, "preview_cost: the test frame could not be encoded\n");
        return 1;
    }

    velm::PipelineSettings settings;
    settings.preview = {640, 480};
    std::vector<double> reduced, full;
    for (int i = 0; i < rounds; ++i) {
        for (bool fullDecode : {false, true}) {
            velm::CCamera::Preview preview;
            const auto start = std::chrono::steady_clock::now();
            if (!velm::CCamera::BuildPreview(imk, 0, settings, false, static_cast<uint8_t*>(jpeg), length, fullDecode,
                                             &preview, nullptr)) {
                std::fprintf(stderr, "preview_cost: the pipeline failed\n");
                return 1;
            }
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            (fullDecode ? full : reduced).push_back(ms);
        }
    }
    const double ratio = Median(reduced) / Median(full);
    std::printf("preview of a %dx%d frame (%u bytes) at 640x480, %d rounds\n", kWidth, kHeight, length, rounds);
    std::printf("  pipeline (DCT-reduced decode)   median %.2f ms\n", Median(reduced));
    std::printf("  naive full decode+scale+encode  median %.2f ms\n", Median(full));
    std::printf("ratio pipeline/naive: %.2f\n", ratio);
    std::printf("target: ratio <= %.1f  %s (information only)\n", kTargetRatio,
                ratio <= kTargetRatio ? "PASS" : "FAIL");
    UTK_Free(jpeg);
    IMK_Cleanup(imk);
    IMK_Delete(imk);
    return 0;
}
