/*
 * Holds the simulator's per-model facts as a fixed table and turns a model number into
 * ModelTraits. Each row names the models that share its capture sizes (largest first), its still
 * and configuration-block support and its platen length. TraitsOf copies the row whose list holds
 * the model and takes the buzzer from a separate list. SecondCameraSizes returns the tail of a
 * fixed size list.
 */
#include "device/ModelTraits.h"

#include <algorithm>

namespace velm::sim::camera {
namespace {

struct TraitsEntry {
    std::vector<int32_t> models;
    std::vector<FrameSize> sizes;
    bool stills;
    bool configBlock;
    int32_t platenLongSideMm;
};

constexpr int32_t kA4 = 297;
constexpr int32_t kA3 = 420;

// Each model number appears in one row only, so at most one row matches.
const TraitsEntry kTraits[] = {
    {{1, 9, 16}, {{2592, 1944}, {2048, 1536}, {1600, 1200}}, false, false, kA4},
    {{2, 10}, {{3264, 2448}, {2592, 1944}, {2048, 1536}, {1600, 1200}}, false, false, kA4},
    {{3, 11}, {{3672, 2754}, {3264, 2448}, {2592, 1944}, {2048, 1536}, {1600, 1200}}, false, false, kA4},
    {{4, 12}, {{4000, 3000}, {3672, 2754}, {3264, 2448}, {2592, 1944}}, false, false, kA3},
    {{5, 8, 15}, {{4608, 3456}, {3672, 2754}, {3264, 2448}, {2592, 1944}, {2048, 1536}, {1600, 1200}}, true, true, kA4},
    {{6},
     {{4896, 3672}, {4608, 3456}, {3672, 2754}, {3264, 2448}, {2592, 1944}, {2048, 1536}, {1600, 1200}},
     true,
     true,
     kA3},
    {{7},
     {{5248, 3936}, {4896, 3672}, {4608, 3456}, {3672, 2754}, {3264, 2448}, {2592, 1944}, {2048, 1536}, {1600, 1200}},
     true,
     true,
     kA3},
    {{13},
     {{4160, 3120}, {4000, 3000}, {3672, 2754}, {3264, 2448}, {2592, 1944}, {2048, 1536}, {1600, 1200}},
     false,
     false,
     kA3},
    {{14},
     {{4320, 3240}, {4160, 3120}, {4000, 3000}, {3672, 2754}, {3264, 2448}, {2592, 1944}, {2048, 1536}, {1600, 1200}},
     false,
     false,
     kA3},
};

// Buzzers are fitted to models 5 and 7 only.
constexpr int32_t kBuzzerModels[] = {5, 7};

constexpr FrameSize kSecondSizes[] = {{3840, 2160}, {3072, 1728}, {1920, 1080}, {1280, 720}};
constexpr FrameSize kSecondDefaultLargest{1920, 1080};

}  // namespace

ModelTraits TraitsOf(int32_t model)
{
    ModelTraits traits;
    const TraitsEntry* found = &kTraits[0];  // an unlisted model behaves as the smallest
    // An unlisted model such as 999 gets the first row: sizes up to 2592 × 1944, no stills, no
    // block and an A4 platen.
    for (const TraitsEntry& entry : kTraits)
        if (std::find(entry.models.begin(), entry.models.end(), model) != entry.models.end())
            found = &entry;
    traits.captureSizes = found->sizes;
    traits.stills = found->stills;
    traits.configBlock = found->configBlock;
    // Independent of the row: models 8 and 15 share model 5's row but get no buzzer.
    traits.buzzer = std::find(std::begin(kBuzzerModels), std::end(kBuzzerModels), model) != std::end(kBuzzerModels);
    traits.platenLongSideMm = found->platenLongSideMm;
    return traits;
}

std::vector<FrameSize> SecondCameraSizes(FrameSize largest)
{
    const FrameSize* begin = std::begin(kSecondSizes);
    // {3072, 1728} gives that size and the two below it; a size that is not listed, such as {0,
    // 0}, falls back to starting at 1920 × 1080.
    const FrameSize* start = std::find(begin, std::end(kSecondSizes), largest);
    if (start == std::end(kSecondSizes))
        start = std::find(begin, std::end(kSecondSizes), kSecondDefaultLargest);
    return std::vector<FrameSize>(start, std::end(kSecondSizes));
}

}  // namespace velm::sim::camera
