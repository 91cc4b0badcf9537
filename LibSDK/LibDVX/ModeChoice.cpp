// Mode negotiation and picture-control arithmetic shared by the back-ends.
#include "CameraBackend.h"
#include "PictureControls.h"

#include <algorithm>

namespace velm::dvx {

// Orders sizes by area, largest first, and breaks ties by the wider size. Equal sizes always end
// up next to each other, so std::unique can then drop the duplicates.
void SortModes(std::vector<FrameSize>& modes)
{
    std::sort(modes.begin(), modes.end(), [](const FrameSize& a, const FrameSize& b) {
        if (a.Area() != b.Area())
            return a.Area() > b.Area();
        return a.width > b.width;
    });
    modes.erase(std::unique(modes.begin(), modes.end()), modes.end());
}

// Takes an exact match if one is offered. Otherwise it takes the smallest mode at least as wide
// and as tall as asked. Otherwise it takes the largest mode. For example, offered 1920x1080,
// 1280x720 and 640x480: asking for 800x600 gives 1280x720, and asking for 2592x1944 gives
// 1920x1080. An empty list returns the request unchanged.
FrameSize ChooseMode(const std::vector<FrameSize>& offered, FrameSize requested)
{
    if (std::find(offered.begin(), offered.end(), requested) != offered.end())
        return requested;
    const FrameSize* nearestLarger = nullptr;
    const FrameSize* largest = nullptr;
    for (const FrameSize& mode : offered) {
        if (largest == nullptr || mode.Area() > largest->Area())
            largest = &mode;
        const bool covers = mode.width >= requested.width && mode.height >= requested.height;
        if (covers && (nearestLarger == nullptr || mode.Area() < nearestLarger->Area()))
            nearestLarger = &mode;
    }
    if (nearestLarger != nullptr)
        return *nearestLarger;
    return largest != nullptr ? *largest : requested;
}

// The clamp is done in int64_t, and the grid is counted from the minimum, rounding down. With
// minimum 0, maximum 255 and step 10, a request of 37 gives 30 and a request of 300 gives 250. The
// result can therefore be below a maximum that is off the grid.
int32_t ManualControlValue(const ControlRange& range, int32_t requested)
{
    const int64_t clamped = std::clamp<int64_t>(requested, range.minimum, range.maximum);
    // A step of 0 or less is treated as no grid, which also avoids dividing by zero.
    if (range.step <= 1)
        return static_cast<int32_t>(clamped);
    const int64_t steps = (clamped - range.minimum) / range.step;
    return static_cast<int32_t>(range.minimum + steps * range.step);
}

}  // namespace velm::dvx
