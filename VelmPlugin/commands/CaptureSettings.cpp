// Capture settings of the cameras, and their watermarks.

#include "commands/Checks.h"
#include "commands/Commands.h"
#include "common/LibGFX.h"
#include "plugin/CPlugin.h"

namespace velm {
namespace {

// An open camera that is not recording: the settings a recording camera cannot take.
PlugError IdleCamera(CPlugin& plugin, int32_t index)
{
    // The open check comes first, so a closed camera reports that error and not kBusy.
    RETURN_IF_ERROR(RequireOpenCamera(plugin, index));
    return plugin.Flags().recording[index].load() != 0 ? kBusy : kOk;
}

PlugError SetAngle(CommandCall& call, int32_t camera)
{
    // The angle is checked only for an open camera, so it may change while recording; only 0, 90,
    // 180 and 270 are accepted.
    RETURN_IF_ERROR(RequireOpenCamera(call.Plugin(), camera));
    const int32_t angle = call.Int("angle");
    RETURN_IF_ERROR(RequireOneOf(angle, {0, 90, 180, 270}, kBadAngle));
    call.Plugin().Slot(camera).angle = angle;
    return kOk;
}

PlugError SetProcessType(CommandCall& call, int32_t camera)
{
    RETURN_IF_ERROR(IdleCamera(call.Plugin(), camera));
    const int32_t type = call.Int("type");
    // Only types 0 to 7 are accepted; any other gives kBadProcessType.
    RETURN_IF_ERROR(RequireRange(type, 0, 7, kBadProcessType));
    const double left = call.Real("left"), top = call.Real("top");
    const double right = call.Real("right"), bottom = call.Real("bottom");
    // Only the crop type uses the rectangle, as fractions of the frame.
    if (type == 1)
        RETURN_IF_ERROR(RequireRegion(left, top, right, bottom, 1.0, kBadCropRectangle));
    CameraSlot& slot = call.Plugin().Slot(camera);
    // All four crop values are stored whatever the type, although only type 1 had them checked.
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
    // Each caller passes either a shared flag or a slot field, with the other as nullptr. Any
    // nonzero value of the member means on.
    RETURN_IF_ERROR(IdleCamera(call.Plugin(), 0));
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
    const int32_t index = call.Int("index");
    const int32_t type = call.Int("type");
    RETURN_IF_ERROR(RequireInitialised(plugin));
    RETURN_IF_ERROR(RequireCameraIndex(index));
    RETURN_IF_ERROR(RequireOneOf(type, {0, 1}, kBadWatermarkType));
    *list = plugin.Libs().textLists[index][type];
    return kOk;
}

// LibGFX's results of adding a watermark; a code the table does not name
// is passed on as it is.
const CodeMapping kWatermarkResults[] = {
    {GFX_OK, kOk},
    {GFX_ERROR_INVALID_HANDLE, kFailed},
    {GFX_ERROR_INVALID_ARGUMENT, kBadWatermarkValue},
    {GFX_ERROR_EMPTY_TEXT, kValueMissing},
    {GFX_ERROR_LIST_FULL, kWatermarkListFull},
};

}  // namespace

PlugError Cmd_SetAngle(CommandCall& call)
{
    return SetAngle(call, 0);
}
PlugError Cmd_SetAngle2(CommandCall& call)
{
    return SetAngle(call, 1);
}
PlugError Cmd_SetProcessType(CommandCall& call)
{
    return SetProcessType(call, 0);
}
PlugError Cmd_SetProcessType2(CommandCall& call)
{
    return SetProcessType(call, 1);
}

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
    // The open camera and the value are checked before model support, so an unsupported model
    // given 3 answers kBadScanWide.
    RETURN_IF_ERROR(RequireOpenCamera(call.Plugin(), 0));
    const int32_t wide = call.Int("wide");
    RETURN_IF_ERROR(RequireOneOf(wide, {1, 2}, kBadScanWide));
    if (!call.Plugin().ModelOf(0).scanWide)
        return kNotSupported;
    call.Plugin().Slot(0).scanWide = wide;
    return kOk;
}

PlugError Cmd_SetA4Wide(CommandCall& call)
{
    // Unlike scan wide, A4 wide needs a camera that is not recording, then a model that supports
    // it.
    RETURN_IF_ERROR(IdleCamera(call.Plugin(), 0));
    if (!call.Plugin().ModelOf(0).a4Wide)
        return kNotSupported;
    call.Plugin().Flags().a4Wide = call.Int("on") != 0 ? 1 : 0;
    return kOk;
}

PlugError Cmd_SetJpgMaxSize(CommandCall& call)
{
    const int32_t index = call.Int("index");
    RETURN_IF_ERROR(RequireOpenCamera(call.Plugin(), index));
    const int32_t priority = call.Int("priority");
    RETURN_IF_ERROR(RequireOneOf(priority, {1, 2}, kBadJpegPriority));
    CameraSlot& slot = call.Plugin().Slot(index);
    slot.jpegPriority = priority;
    // The size is stored unchecked; only the priority must be 1 or 2.
    slot.jpegSize = call.Int("size");
    return kOk;
}

PlugError Cmd_WatermarkAdd(CommandCall& call)
{
    void* list = nullptr;
    RETURN_IF_ERROR(WatermarkList(call, &list));
    const int32_t result = GFX_Text_Add(list, call.Int("pos"), call.Int("size"), call.Text("text").c_str(),
                                        call.Int("ts"), call.Int("format"), call.Int("angle"), call.Int("red"),
                                        call.Int("green"), call.Int("blue"), call.Int("alpha"));
    if (result != GFX_OK)
        UTK_Log_Print(call.Plugin().Log(), u"VELM_WaterMark_Add, GFX_List_Add() error: %s",
                      LibraryErrorText(GFX_GetErrorStr, result));
    // A LibGFX code missing from the table is returned as the same number, cast to PlugError.
    return Mapped(kWatermarkResults, result, static_cast<PlugError>(result));
}

PlugError Cmd_WatermarkClear(CommandCall& call)
{
    void* list = nullptr;
    RETURN_IF_ERROR(WatermarkList(call, &list));
    // Any result other than GFX_OK becomes kFailed.
    return GFX_Text_Clear(list) == GFX_OK ? kOk : kFailed;
}

}  // namespace velm
