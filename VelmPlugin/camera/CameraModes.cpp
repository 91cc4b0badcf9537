/*
 * Maps camera model numbers to the capture resolutions, video mode and preview sizes each slot
 * offers. Resolutions come from fixed size tables, largest first, cut to a run per model by Run.
 * Unknown models give an empty resolution list and a 1536x1152 video mode, and the second camera
 * falls back to a list starting at 1920x1080.
 */
#include "camera/CameraModes.h"

#include <algorithm>

namespace velm {
namespace {

// The capture sizes of the main cameras, largest first; each model's list
// is a run of one of these.
const SizeList kFourThirds = {{4000, 3000}, {3672, 2754}, {3264, 2448}, {2592, 1944}, {2048, 1536}, {1600, 1200}};
const SizeList kStillModels = {{5248, 3936}, {4896, 3672}, {4608, 3456}, {3672, 2754},
                               {3264, 2448}, {2592, 1944}, {2048, 1536}, {1600, 1200}};
const SizeList kLargeModels = {{4320, 3240}, {4160, 3120}, {4000, 3000}, {3672, 2754},
                               {3264, 2448}, {2592, 1944}, {2048, 1536}, {1600, 1200}};

// Returns first through last inclusive; both must be in sizes with first not after last. Case 4
// below gives 4000x3000, 3672x2754, 3264x2448 and 2592x1944.
SizeList Run(const SizeList& sizes, Size first, Size last)
{
    auto begin = std::find(sizes.begin(), sizes.end(), first);
    auto end = std::find(sizes.begin(), sizes.end(), last);
    return SizeList(begin, end + 1);
}

}  // namespace

SizeList MainCameraResolutions(int32_t model)
{
    switch (model) {
    case 1: case 9: case 16: return Run(kFourThirds, {2592, 1944}, {1600, 1200});
    case 2: case 10: return Run(kFourThirds, {3264, 2448}, {1600, 1200});
    case 3: case 11: return Run(kFourThirds, {3672, 2754}, {1600, 1200});
    case 4: case 12: return Run(kFourThirds, {4000, 3000}, {2592, 1944});
    case 5: case 8: case 15: return Run(kStillModels, {4608, 3456}, {1600, 1200});
    case 6: return Run(kStillModels, {4896, 3672}, {1600, 1200});
    case 7: return Run(kStillModels, {5248, 3936}, {1600, 1200});
    case 13: return Run(kLargeModels, {4160, 3120}, {1600, 1200});
    case 14: return Run(kLargeModels, {4320, 3240}, {1600, 1200});
    default: return {};
    }
}

Size MainCameraVideoMode(int32_t model)
{
    switch (model) {
    case 1: case 9: case 16: return {2592, 1944};
    case 2: case 3: case 4: case 10: case 11: case 12: return {3264, 2448};
    case 13: return {4160, 3120};
    case 14: return {4320, 3240};
    // Models 5 to 8, 15 and unknown numbers all get 1536x1152.
    default: return {1536, 1152};
    }
}

SizeList SecondCameraResolutions(Size largest)
{
    static const SizeList kSecondSizes = {{3840, 2160}, {3072, 1728}, {1920, 1080}, {1280, 720}};
    auto first = std::find(kSecondSizes.begin(), kSecondSizes.end(), largest);
    // A largest size not in the table falls back to 1920x1080, giving 1920x1080 and 1280x720.
    if (first == kSecondSizes.end())
        first = std::find(kSecondSizes.begin(), kSecondSizes.end(), Size{1920, 1080});
    return SizeList(first, kSecondSizes.end());
}

const SizeList& PreviewSizes(int camera)
{
    static const SizeList kMain = {{2048, 1536}, {1600, 1200}, {1536, 1152}, {1280, 960}, {800, 600}, {640, 480}};
    static const SizeList kSecond = {{1024, 576}, {960, 540}, {854, 480}, {640, 360}};
    // Any camera other than 0 gets the second camera's sizes.
    return camera == 0 ? kMain : kSecond;
}

Size DefaultPreviewSize(int camera)
{
    return camera == 0 ? Size{640, 480} : Size{640, 360};
}

bool AdjustsInProcessing(int32_t model)
{
    // True for models 5 to 8 only.
    return model >= 5 && model <= 8;
}

bool Contains(const SizeList& list, Size size)
{
    return std::find(list.begin(), list.end(), size) != list.end();
}

}  // namespace velm
