// Brightness and contrast as both back-ends expose them: a range with a
// step and a default, which is also what "automatic" returns to on cameras
// that have no automatic mode of their own.
#ifndef VELM_LIBSDK_LIBDVX_PICTURECONTROLS_H
#define VELM_LIBSDK_LIBDVX_PICTURECONTROLS_H

#include <cstdint>

namespace velm::dvx {

enum class PictureControl { Brightness, Contrast };

struct ControlRange {
    int32_t minimum = 0;
    int32_t maximum = 0;
    int32_t step = 1;
    int32_t defaultValue = 0;
};

// The value a manual setting really gets: clamped into the range and
// brought down onto the step grid that starts at the minimum.
int32_t ManualControlValue(const ControlRange& range, int32_t requested);

}  // namespace velm::dvx

#endif  // VELM_LIBSDK_LIBDVX_PICTURECONTROLS_H
