// Fingerprint commands: LibTMB drives the sensor of the back-end the camera
// model names; each press comes back as event 322, the feature as event 324.
#include <string>

#include "commands/Checks.h"
#include "commands/CommandCall.h"
#include "commands/Commands.h"
#include "commands/FileNames.h"
#include "common/LibTMB.h"
#include "common/UtkText.h"
#include "events/EventPackets.h"
#include "platform/CompletionQueue.h"
#include "plugin/CPlugin.h"

namespace velm {
namespace {

// This table is used only when TMB_OpenDevice fails; a TMB_Startup failure is always kFailed.
const CodeMapping kOpenResults[] = {{TMB_OK, kOk},
                                    {TMB_ERROR_ALREADY_OPEN, kAlreadyOpen},
                                    {TMB_ERROR_DEVICE_NOT_FOUND, kNoDevice},
                                    {TMB_ERROR_OPEN_DEVICE, kDeviceRefused}};
// TMB_ERROR_INVALID_OPERATION from a start becomes kBusy; any other failure gives 1.
const CodeMapping kStartResults[] = {{TMB_OK, kOk}, {TMB_ERROR_INVALID_OPERATION, kBusy}};
const CodeMapping kVerifyResults[] = {
    {TMB_OK, kOk}, {TMB_ERROR_DECODE_DATA, kFeatureNotDecoded}, {TMB_ERROR_DATA_LENGTH, kBase64Empty}};
// The events' error for a callback's.
const CodeMapping kCallbackResults[] = {
    {TMB_OK, kOk}, {TMB_ERROR_OUT_OF_MEMORY, kOutOfMemory}, {TMB_ERROR_SAVE_IMAGE, kImageFailed}};

// Order matters: an uninitialised plugin reports that before a closed sensor is reported as
// kNotOpen.
PlugError RequireOpenSensor(CPlugin& plugin)
{
    RETURN_IF_ERROR(RequireInitialised(plugin));
    return plugin.FingerprintOpen() ? kOk : kNotOpen;
}

// The result callback (LibTMB's worker): queue it for the worker, which
// then owns the text.
void OnFingerprint(int32_t error, int32_t kind, int32_t count, char16_t* text, void* user)
{
    // user is the CPlugin given to TMB_OpenDevice.
    auto* plugin = static_cast<CPlugin*>(user);
    auto* packet = static_cast<FingerprintPacket*>(UTK_Alloc(sizeof(FingerprintPacket)));
    if (packet == nullptr) {
        // No packet will carry the text, so it is freed here before the result is dropped.
        UTK_SysFreeString(text);
        UTK_Log_Print(plugin->Log(), u"FP_CALLBACK, UTK_Alloc(%d) error: Out Of Memory",
                      static_cast<int>(sizeof(FingerprintPacket)));
        return;
    }
    // Any kind other than TMB_KIND_IMAGE is sent as a feature event.
    packet->header.type = kind == TMB_KIND_IMAGE ? kEventFingerprintImage : kEventFingerprintFeature;
    // The code is mapped here on LibTMB's thread, so the worker gets a plugin code; a code
    // kCallbackResults lacks gives 1.
    packet->error = Mapped(kCallbackResults, error);
    packet->count = count;
    packet->text = text;
    plugin->Queue()->Post(&packet->header);
}

// LibTMB's image format for the image a page asks for: none without an
// argument, Base64 in the events for an empty one, else by the extension.
PlugError ImageFormat(const CommandCall& call, int32_t* format)
{
    if (!call.Has("image")) {
        *format = TMB_IMAGE_NONE;
        return kOk;
    }
    const std::u16string& image = call.Text("image");
    if (image.empty()) {
        *format = TMB_IMAGE_BASE64;
        return kOk;
    }
    // Example: "scan.PNG" gives TMB_IMAGE_PNG, while "scan.gif" or "scan" gives kBadFormat.
    const std::string extension = LowerExtension(image);
    if (extension == "jpg" || extension == "jpeg")
        *format = TMB_IMAGE_JPEG;
    else if (extension == "bmp")
        *format = TMB_IMAGE_BMP;
    else if (extension == "png")
        *format = TMB_IMAGE_PNG;
    else
        return kBadFormat;
    return kOk;
}

PlugError StartFeature(CommandCall& call)
{
    CPlugin& plugin = call.Plugin();
    RETURN_IF_ERROR(RequireOpenSensor(plugin));
    int32_t format = TMB_IMAGE_NONE;
    RETURN_IF_ERROR(ImageFormat(call, &format));
    // With TMB_IMAGE_NONE an empty path is passed and "image" is not read.
    const char16_t* path = format == TMB_IMAGE_NONE ? u"" : call.Text("image").c_str();
    const int32_t result = TMB_StartFeature(plugin.Libs().tmb, format, path);
    if (result != TMB_OK)
        UTK_Log_Print(plugin.Log(), u"VELM_FP_StartFeature, TMB_StartFeature() error: %s",
                      LibraryErrorText(TMB_GetErrorStr, result));
    return Mapped(kStartResults, result);
}

}  // namespace

PlugError Cmd_FP_OpenDevice(CommandCall& call)
{
    CPlugin& plugin = call.Plugin();
    RETURN_IF_ERROR(RequireInitialised(plugin));
    if (plugin.FingerprintOpen())
        return kAlreadyOpen;
    // "no" defaults to 1; a backend of 0 is refused as kNotSupported.
    const int32_t backend = ModelPeripheral(plugin, call.Int("no", 1), &DeviceModel::fingerprints);
    if (backend == 0)
        return kNotSupported;
    void* tmb = plugin.Libs().tmb;
    // Startup gets the backend and the plugin's log. It comes before TMB_OpenDevice, which
    // registers OnFingerprint with the plugin as user.
    int32_t result = TMB_Startup(tmb, backend, plugin.Log());
    if (result != TMB_OK) {
        UTK_Log_Print(plugin.Log(), u"VELM_FP_OpenDevice, TMB_Startup(%d) error: %s", backend,
                      LibraryErrorText(TMB_GetErrorStr, result));
        return kFailed;
    }
    result = TMB_OpenDevice(tmb, &OnFingerprint, &plugin);
    if (result != TMB_OK) {
        // TMB_Startup succeeded, so it is undone with TMB_Cleanup before the open failure is
        // reported.
        TMB_Cleanup(tmb);
        UTK_Log_Print(plugin.Log(), u"VELM_FP_OpenDevice, TMB_OpenDevice() error: %s",
                      LibraryErrorText(TMB_GetErrorStr, result));
        return Mapped(kOpenResults, result);
    }
    // The flag is set only once both calls succeed, so CloseFingerprint's stop, close and cleanup
    // run only for a fully opened sensor.
    plugin.SetFingerprintOpen(true);
    return kOk;
}

void CloseFingerprint(CPlugin& plugin)
{
    if (!plugin.FingerprintOpen())
        return;
    // The flag is cleared first, so a second call returns at once and the steps below run once per
    // open.
    plugin.SetFingerprintOpen(false);
    void* tmb = plugin.Libs().tmb;
    // A stop without its job running answers 16: that is no failure here.
    const int32_t stops[] = {TMB_StopFeature(tmb), TMB_StopTemplate(tmb)};
    for (const int32_t result : stops)
        if (result != TMB_OK && result != TMB_ERROR_INVALID_OPERATION)
            UTK_Log_Print(plugin.Log(), u"VELM_FP_CloseDevice, TMB_Stop() error: %s",
                          LibraryErrorText(TMB_GetErrorStr, result));
    // Close and cleanup failures are only logged, since CloseFingerprint has no result;
    // TMB_Cleanup runs regardless.
    const int32_t closed = TMB_CloseDevice(tmb);
    if (closed != TMB_OK)
        UTK_Log_Print(plugin.Log(), u"VELM_FP_CloseDevice, TMB_CloseDevice() error: %s",
                      LibraryErrorText(TMB_GetErrorStr, closed));
    TMB_Cleanup(tmb);
}

PlugError Cmd_FP_CloseDevice(CommandCall& call)
{
    RETURN_IF_ERROR(RequireOpenSensor(call.Plugin()));
    CloseFingerprint(call.Plugin());
    return kOk;
}

// Both feature commands share StartFeature; the "image" argument, not the command, picks the image
// format.
PlugError Cmd_FP_StartFeature(CommandCall& call)
{
    return StartFeature(call);
}

PlugError Cmd_FP_StartFeature_Image(CommandCall& call)
{
    return StartFeature(call);
}

PlugError Cmd_FP_StopFeature(CommandCall& call)
{
    RETURN_IF_ERROR(RequireOpenSensor(call.Plugin()));
    const int32_t result = TMB_StopFeature(call.Plugin().Libs().tmb);
    if (result != TMB_OK)
        UTK_Log_Print(call.Plugin().Log(), u"VELM_FP_StopFeature, TMB_StopFeature() error: %s",
                      LibraryErrorText(TMB_GetErrorStr, result));
    // The page gets kOk even when the stop failed; the failure is only logged.
    return kOk;
}

// "similarity" is in every reply (0 from the table) and is the score only
// when the comparison worked.
PlugError Cmd_FP_VerifyFeature(CommandCall& call)
{
    CPlugin& plugin = call.Plugin();
    // Both features are converted before RequireOpenSensor, so this happens even when the sensor
    // is closed.
    const SystemString first = NewSystemString(call.Text("feature1").c_str());
    const SystemString second = NewSystemString(call.Text("feature2").c_str());
    RETURN_IF_ERROR(RequireOpenSensor(plugin));
    int16_t score = 0;
    const int32_t result = TMB_VerifyFeature(plugin.Libs().tmb, first.get(), second.get(), &score);
    if (result != TMB_OK) {
        UTK_Log_Print(plugin.Log(), u"VELM_FP_VerifyFeature, TMB_VerifyFeature() error: %s",
                      LibraryErrorText(TMB_GetErrorStr, result));
        return Mapped(kVerifyResults, result);
    }
    call.Reply()["similarity"] = score;
    return kOk;
}

}  // namespace velm
