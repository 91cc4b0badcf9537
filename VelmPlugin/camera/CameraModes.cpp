#include "camera/CameraModes.h"

#include <algorithm>

namespace velm {

SizeList SecondCameraResolutions(Size largest)
{
    static const SizeList kSecondSizes = {{3840, 2160}, {3072, 1728}, {1920, 1080}, {1280, 720}};
    auto first = std::find(kSecondSizes.begin(), kSecondSizes.end(), largest);
    if (first == kSecondSizes.end())
        first = std::find(kSecondSizes.begin(), kSecondSizes.end(), Size{1920, 1080});
    return SizeList(first, kSecondSizes.end());
}

const SizeList& PreviewSizes(int camera)
{
    static const SizeList kMain = {{2048, 1536}, {1600, 1200}, {1536, 1152}, {1280, 960}, {800, 600}, {640, 480}};
    static const SizeList kSecond = {{1024, 576}, {960, 540}, {854, 480}, {640, 360}};
    return camera == 0 ? kMain : kSecond;
}

Size DefaultPreviewSize(int camera)
{
    return camera == 0 ? Size{640, 480} : Size{640, 360};
}

const CaptureLimits& CaptureLimitsOf(int camera)
{
    static const CaptureLimits kMain = {};
    static const CaptureLimits kSecond = {{1, 4, 5, 6}, {"round", "adjust", "bcr", "bpd"}};
    return camera == 0 ? kMain : kSecond;
}

bool Contains(const SizeList& list, Size size)
{
    return std::find(list.begin(), list.end(), size) != list.end();
}

}  // namespace velm
