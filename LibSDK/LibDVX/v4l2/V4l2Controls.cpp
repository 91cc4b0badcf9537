/*
 * Maps the two picture controls onto V4L2 control ids, and turns a v4l2_queryctrl answer into a
 * ControlRange and a plan for switching to automatic, so that the camera code never reads the
 * query's fields itself.
 */
#include "v4l2/V4l2Controls.h"

namespace velm::dvx::v4l2 {

uint32_t ControlId(PictureControl control)
{
    // Any control other than Brightness is taken as contrast.
    return control == PictureControl::Brightness ? V4L2_CID_BRIGHTNESS : V4L2_CID_CONTRAST;
}

uint32_t AutomaticControlId(PictureControl control)
{
    // Contrast never has an automatic control, so it always gets 0.
    return control == PictureControl::Brightness ? V4L2_CID_AUTOBRIGHTNESS : 0;
}

std::optional<ControlRange> RangeFromQuery(const v4l2_queryctrl& query)
{
    if ((query.flags & V4L2_CTRL_FLAG_DISABLED) != 0 || query.type != V4L2_CTRL_TYPE_INTEGER)
        return std::nullopt;
    // An inverted range is refused here instead of being passed on as a range with no values.
    if (query.minimum > query.maximum)
        return std::nullopt;
    ControlRange range;
    range.minimum = query.minimum;
    range.maximum = query.maximum;
    // A step of 0 or less becomes 1, so a caller can always step through the range.
    range.step = query.step > 0 ? query.step : 1;
    // The default goes through ManualControlValue, the same path a value set by a caller takes.
    range.defaultValue = ManualControlValue(range, query.default_value);
    return range;
}

AutomaticSetting PlanAutomatic(const ControlRange& range, bool hasAutomaticControl)
{
    AutomaticSetting setting;
    setting.useAutomaticControl = hasAutomaticControl;
    // The value is filled in even when the automatic control will be used.
    setting.value = range.defaultValue;
    return setting;
}

}  // namespace velm::dvx::v4l2
