// Brightness and contrast as V4L2 controls. "Automatic" brightness is the
// camera's own automatic mode (V4L2_CID_AUTOBRIGHTNESS) when it has one;
// otherwise, and for contrast, it is the control's default value, which is
// what the camera's firmware chose for an average scene.
#ifndef VELM_LIBSDK_LIBDVX_V4L2_V4L2CONTROLS_H
#define VELM_LIBSDK_LIBDVX_V4L2_V4L2CONTROLS_H

#include "PictureControls.h"

#include <linux/videodev2.h>

#include <cstdint>
#include <optional>

namespace velm::dvx::v4l2 {

uint32_t ControlId(PictureControl control);
// The automatic-mode control that goes with a control, 0 when none does.
uint32_t AutomaticControlId(PictureControl control);

// The range of a queried control; nothing when the camera has it disabled
// or it is not an integer control.
std::optional<ControlRange> RangeFromQuery(const v4l2_queryctrl& query);

// What switching to automatic means for a control.
struct AutomaticSetting {
    bool useAutomaticControl = false;  // set the automatic control to 1
    int32_t value = 0;                 // else set the control to this value
};
AutomaticSetting PlanAutomatic(const ControlRange& range, bool hasAutomaticControl);

}  // namespace velm::dvx::v4l2

#endif  // VELM_LIBSDK_LIBDVX_V4L2_V4L2CONTROLS_H
