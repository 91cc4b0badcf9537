// libTHFaceMask.so: does the face wear a mask.
#include "FaceChecks.h"
#include "THFace.h"

#include <atomic>

namespace {
// Shared by all callers. THFM_Create sets it and THFM_Release zeroes it. While it is 0, every
// THFM_Execute call is refused, because no channel is at or above 0 and below 0.
std::atomic<int32_t> channelCount{0};
}

extern "C" {

int32_t THFM_Create(int16_t channels)
{
    // A count of zero or less is refused with 0 and leaves any earlier count in place.
    if (channels < 1)
        return 0;
    channelCount = channels;
    return channels;
}

int32_t THFM_Execute(int16_t channel, const uint8_t* image, int32_t width, int32_t height, const THFI_FacePos* pos,
                     int32_t* mask)
{
    if (channel < 0 || channel >= channelCount || image == nullptr || pos == nullptr || mask == nullptr || width < 1 ||
        height < 1)
        return 0;
    try {
        // Wraps the caller's pixels without copying them, as height rows of width 3-byte pixels
        // with no row padding.
        const cv::Mat bgr(height, width, CV_8UC3, const_cast<uint8_t*>(image));
        *mask = velm::face::WearsMask(bgr, *pos) ? 1 : 0;
        return 1;
    } catch (...) {
        // Any exception from the check is reported as 0, and *mask is then left unwritten.
        return 0;
    }
}

void THFM_Release(void)
{
    channelCount = 0;
}

}  // extern "C"
