// Capture settings of the cameras, and their watermarks.

#include "commands/Checks.h"
#include "commands/Commands.h"
#include "common/LibGFX.h"
#include "plugin/CPlugin.h"

namespace velm {
namespace {

// The same, for settings a recording camera cannot take.
PlugError IdleCamera(CPlugin& plugin, int32_t index)
{
    CHECK(RequireOpenCamera(plugin, index));
    return plugin.Flags().recording[index].load() != 0 ? kBusy : kOk;
}

PlugError SetAngle(CommandCall& call, int32_t camera)
{
    CHECK(RequireOpenCamera(call.Plugin(), camera));
    const int32_t angle = call.Int("angle");
    if (angle != 0 && angle != 90 && angle != 180 && angle != 270)
        return kBadAngle;
    call.Plugin().Slot(camera).angle = angle;
    return kOk;
}

PlugError SetProcessType(CommandCall& call, int32_t camera)
{
    CHECK(IdleCamera(call.Plugin(), camera));
    const int32_t type = call.Int("type");
    if (type < 0 || type > 7)
        return kBadProcessType;
    const double left = call.Real("left"), top = call.Real("top");
    const double right = call.Real("right"), bottom = call.Real("bottom");
    if (type == 1 && !(0.0 <= left && left < right && right <= 1.0 && 0.0 <= top && top < bottom && bottom <= 1.0))
        return kBadCropRectangle;
    CameraSlot& slot = call.Plugin().Slot(camera);
    slot.processType = type;
    slot.crop[0] = left;
    slot.crop[1] = top;
    slot.crop[2] = right;
    slot.crop[3] = bottom;
    // The preview of camera 0 asks for document corners while the type wants them.
    if (camera == 0)
        call.Plugin().Flags().processType = type;
    return kOk;
}

// An on/off setting of camera 0.
PlugError SetCameraZeroSwitch(CommandCall& call, const char* member, std::atomic<int32_t>* flag, bool* field)
{
    CHECK(IdleCamera(call.Plugin(), 0));
    const bool on = call.Int(member) != 0;
    if (flag != nullptr)
        *flag = on ? 1 : 0;
    if (field != nullptr)
        *field = on;
    return kOk;
}

PlugError WatermarkList(CommandCall& call, void** list)
{
    CPlugin& plugin = call.Plugin();
    if (!plugin.Initialised())
        return kNotInitialised;
    const int32_t index = call.Int("index");
    const int32_t type = call.Int("type");
    if (index != 0 && index != 1)
        return kBadCameraIndex;
    if (type != 0 && type != 1)
        return kBadWatermarkType;
    *list = plugin.Libs().textLists[index][type];
    return kOk;
}

// LibGFX results of adding a watermark; others pass through unchanged.
PlugError WatermarkError(int32_t result)
{
    switch (result) {
    case GFX_OK: return kOk;
    case GFX_ERROR_INVALID_HANDLE: return kFailed;
    case GFX_ERROR_INVALID_ARGUMENT: return kBadWatermarkValue;
    case GFX_ERROR_EMPTY_TEXT: return kValueMissing;
    case GFX_ERROR_LIST_FULL: return kWatermarkListFull;
    default: return static_cast<PlugError>(result);
    }
}

}  // namespace

PlugError Cmd_SetAngle(CommandCall& call) { return SetAngle(call, 0); }
PlugError Cmd_SetAngle2(CommandCall& call) { return SetAngle(call, 1); }
PlugError Cmd_SetProcessType(CommandCall& call) { return SetProcessType(call, 0); }
PlugError Cmd_SetProcessType2(CommandCall& call) { return SetProcessType(call, 1); }

PlugError Cmd_SetTurnDetect(CommandCall& call)
{
    return SetCameraZeroSwitch(call, "detect", &call.Plugin().Flags().turnDetect, nullptr);
}

PlugError Cmd_SetPageFill(CommandCall& call)
{
    return SetCameraZeroSwitch(call, "on", &call.Plugin().Flags().pageFill, nullptr);
}

PlugError Cmd_SetEdgeRepair(CommandCall& call)
{
    return SetCameraZeroSwitch(call, "repair", &call.Plugin().Flags().edgeRepair, nullptr);
}

PlugError Cmd_SetWhiteTransparent(CommandCall& call)
{
    return SetCameraZeroSwitch(call, "on", nullptr, &call.Plugin().Slot(0).whiteTransparent);
}

PlugError Cmd_SetScanWide(CommandCall& call)
{
    CHECK(RequireOpenCamera(call.Plugin(), 0));
    const int32_t wide = call.Int("wide");
    if (wide != 1 && wide != 2)
        return kBadScanWide;
    CameraSlot& slot = call.Plugin().Slot(0);
    if (slot.model < 9 || slot.model > 14)
        return kNotSupported;
    slot.scanWide = wide;
    return kOk;
}

PlugError Cmd_SetA4Wide(CommandCall& call)
{
    CHECK(IdleCamera(call.Plugin(), 0));
    const int32_t model = call.Plugin().Slot(0).model;
    if (model < 5 || model > 15)
        return kNotSupported;
    call.Plugin().Flags().a4Wide = call.Int("on") != 0 ? 1 : 0;
    return kOk;
}

PlugError Cmd_SetJpgMaxSize(CommandCall& call)
{
    const int32_t index = call.Int("index");
    CHECK(RequireOpenCamera(call.Plugin(), index));
    const int32_t priority = call.Int("priority");
    if (priority != 1 && priority != 2)
        return kBadJpegPriority;
    CameraSlot& slot = call.Plugin().Slot(index);
    slot.jpegPriority = priority;
    slot.jpegSize = call.Int("size");
    return kOk;
}

PlugError Cmd_WatermarkAdd(CommandCall& call)
{
    void* list = nullptr;
    CHECK(WatermarkList(call, &list));
    const int32_t result = GFX_Text_Add(list, call.Int("pos"), call.Int("size"), call.Text("text").c_str(),
                                        call.Int("ts"), call.Int("format"), call.Int("angle"), call.Int("red"),
                                        call.Int("green"), call.Int("blue"), call.Int("alpha"));
    if (result != GFX_OK)
        UTK_Log_Print(call.Plugin().Log(), u"VELM_WaterMark_Add, GFX_List_Add() error: %s",
                      LibraryErrorText(GFX_GetErrorStr, result));
    return WatermarkError(result);
}

PlugError Cmd_WatermarkClear(CommandCall& call)
{
    void* list = nullptr;
    CHECK(WatermarkList(call, &list));
    return GFX_Text_Clear(list) == GFX_OK ? kOk : kFailed;
}

}  // namespace velm
