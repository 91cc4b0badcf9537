// Sign-pad commands: LibPNX drives the pad through its host program; the
// pad's confirm and clear actions come back as event 320.
#include <string>

#include "commands/Checks.h"
#include "commands/Commands.h"
#include "common/LibPNX.h"
#include "common/UtkText.h"
#include "events/EventPackets.h"
#include "platform/CompletionQueue.h"
#include "plugin/CPlugin.h"

namespace velm {
namespace {

const CodeMapping kOpenResults[] = {{PNX_OK, kOk}, {PNX_ERROR_OPEN_DEVICE, kDeviceRefused}};
const CodeMapping kSaveResults[] = {{PNX_OK, kOk},
                                    {PNX_ERROR_IMAGE_FORMAT, kBadFormat},
                                    {PNX_ERROR_SAVE_PATH, kFolderMissing},
                                    {PNX_ERROR_NO_SIGN_DATA, kNoSignature}};
const CodeMapping kImageResults[] = {
    {PNX_OK, kOk}, {PNX_ERROR_OUT_OF_MEMORY, kOutOfMemory}, {PNX_ERROR_NO_SIGN_DATA, kNoSignature}};
const CodeMapping kPenResults[] = {{PNX_OK, kOk},
                                   {PNX_ERROR_PEN_MODE, kBadPenMode},
                                   {PNX_ERROR_PEN_WEIGHT, kBadPenWeight},
                                   {PNX_ERROR_PEN_COLOR, kBadPenColor},
                                   {PNX_ERROR_SETTING, kPenSettingFailed}};

PlugError RequireOpenPad(CPlugin& plugin)
{
    RETURN_IF_ERROR(RequireInitialised(plugin));
    return plugin.SignPadOpen() ? kOk : kNotOpen;
}

// The status callback (LibPNX's link thread): queue it for the worker.
void OnSignPadStatus(int32_t status, void* user)
{
    auto* plugin = static_cast<CPlugin*>(user);
    auto* packet = static_cast<SignPadStatusPacket*>(UTK_Alloc(sizeof(SignPadStatusPacket)));
    if (packet == nullptr) {
        UTK_Log_Print(plugin->Log(), u"SP_CALLBACK, UTK_Alloc(%d) error: Out Of Memory",
                      static_cast<int>(sizeof(SignPadStatusPacket)));
        return;
    }
    packet->header.type = kEventSignPadStatus;
    packet->status = status;
    plugin->Queue()->Post(&packet->header);
}

}  // namespace

PlugError Cmd_SP_OpenDevice(CommandCall& call)
{
    CPlugin& plugin = call.Plugin();
    RETURN_IF_ERROR(RequireInitialised(plugin));
    if (plugin.SignPadOpen())
        return kAlreadyOpen;
    const int32_t pad = ModelPeripheral(plugin, call.Int("no", 1), &DeviceModel::signpads);
    if (pad == 0)
        return kNotSupported;
    void* pnx = plugin.Libs().pnx;
    const std::u16string folder = Utf16Of(plugin.Config().logFolder);
    int32_t result = PNX_Startup(pnx, pad, plugin.Log(), folder.c_str());
    if (result != PNX_OK) {
        UTK_Log_Print(plugin.Log(), u"VELM_SP_OpenDevice, PNX_Startup() error: %s",
                      LibraryErrorText(PNX_GetErrorStr, result));
        return kFailed;
    }
    result = PNX_OpenDevice(pnx, &OnSignPadStatus, &plugin);
    if (result != PNX_OK) {
        PNX_Cleanup(pnx);
        UTK_Log_Print(plugin.Log(), u"VELM_SP_OpenDevice, PNX_OpenDevice() error: %s",
                      LibraryErrorText(PNX_GetErrorStr, result));
        return Mapped(kOpenResults, result);
    }
    plugin.SetSignPadOpen(true);
    return kOk;
}

void CloseSignPad(CPlugin& plugin)
{
    if (!plugin.SignPadOpen())
        return;
    plugin.SetSignPadOpen(false);
    void* pnx = plugin.Libs().pnx;
    PNX_CloseDevice(pnx);
    PNX_Cleanup(pnx);
}

PlugError Cmd_SP_CloseDevice(CommandCall& call)
{
    RETURN_IF_ERROR(RequireOpenPad(call.Plugin()));
    CloseSignPad(call.Plugin());
    return kOk;
}

PlugError Cmd_SP_Clear(CommandCall& call)
{
    RETURN_IF_ERROR(RequireOpenPad(call.Plugin()));
    const int32_t result = PNX_Clear(call.Plugin().Libs().pnx);
    if (result != PNX_OK) {
        UTK_Log_Print(call.Plugin().Log(), u"VELM_SP_Clear, PNX_Clear() error: %s",
                      LibraryErrorText(PNX_GetErrorStr, result));
        return kFailed;
    }
    return kOk;
}

PlugError Cmd_SP_SaveImageFile(CommandCall& call)
{
    RETURN_IF_ERROR(RequireOpenPad(call.Plugin()));
    const int32_t result = PNX_SaveImageFile(call.Plugin().Libs().pnx, call.Text("image").c_str());
    if (result != PNX_OK)
        UTK_Log_Print(call.Plugin().Log(), u"VELM_SP_SaveImageFile, PNX_SaveImageFile() error: %s",
                      LibraryErrorText(PNX_GetErrorStr, result));
    return Mapped(kSaveResults, result);
}

PlugError Cmd_SP_GetJpgBase64(CommandCall& call)
{
    RETURN_IF_ERROR(RequireOpenPad(call.Plugin()));
    char* text = nullptr;
    const int32_t result = PNX_GetJpgBase64(call.Plugin().Libs().pnx, &text);
    if (result != PNX_OK) {
        UTK_Log_Print(call.Plugin().Log(), u"VELM_SP_GetJpgBase64, PNX_GetJpgBase64() error: %s",
                      LibraryErrorText(PNX_GetErrorStr, result));
        return Mapped(kImageResults, result);
    }
    // Base64 is ASCII, so the text is UTF-8 as it stands.
    call.Reply()["base64"] = text != nullptr ? text : "";
    UTK_Free(text);
    return kOk;
}

PlugError Cmd_SP_SetPenOption(CommandCall& call)
{
    RETURN_IF_ERROR(RequireOpenPad(call.Plugin()));
    const int32_t result = PNX_SetPenOption(call.Plugin().Libs().pnx, call.Int("mode"), call.Int("weight"),
                                            call.Int("red"), call.Int("green"), call.Int("blue"));
    if (result != PNX_OK)
        UTK_Log_Print(call.Plugin().Log(), u"VELM_SP_SetPenOption, PNX_SetPenOption() error: %s",
                      LibraryErrorText(PNX_GetErrorStr, result));
    return Mapped(kPenResults, result);
}

}  // namespace velm
