// Recording commands: one camera at a time records video with the sound of
// its microphone into an MP4 file (LibDVX opens both, LibREC encodes). The
// camera's pipeline hands every frame to the recorder with the recording
// watermarks, the microphone's sound goes straight to it, and every further
// second reaches the page as event 303.
#include <algorithm>
#include <cctype>
#include <memory>
#include <string>

#include "commands/Checks.h"
#include "commands/Commands.h"
#include "commands/FileNames.h"
#include "common/LibDVX.h"
#include "common/LibREC.h"
#include "common/LogSafe.h"
#include "common/UtkText.h"
#include "plugin/CPlugin.h"

namespace velm {
namespace {

// Quality given to the H.264 encoder; it is the same for every recording.
constexpr int32_t kRecordQuality = 34;
// Frame rate given to the encoder only. The camera mode sets only the width and height.
constexpr int32_t kRecordFps = 15;
constexpr int32_t kRecordWatermarks = 1;  // the slot's text list of type 1
// Each known name is matched as a substring of a device's UTF-8 name. Devices are tried in list
// order, so for "Realtek Audio" then "USB Microphone (2)" the second is chosen.
const char* const kMicrophoneNames[] = {"VELM USB HD MIC", "USB Microphone", "USB 2.0 Camera", "VELM"};

// Keeps a null error string from reaching the log.
const char16_t* TextOf(const char16_t* text)
{
    return text != nullptr ? text : u"unknown error";
}

// The first listed microphone whose name holds one of the known names.
PlugError ChooseMicrophone(CPlugin& plugin, void* dvx, std::u16string* chosen)
{
    int32_t count = 0;
    char16_t(*names)[DVX_NAME_LENGTH] = nullptr;
    const int32_t result = DVX_GetAudioDeviceList(dvx, &count, &names);
    // The name list is freed on every return.
    std::unique_ptr<void, decltype(&UTK_Free)> owned(names, &UTK_Free);
    // Having no audio device is answered kNoDevice without a log line.
    if (result == DVX_ERROR_NO_DEVICE)
        return kNoDevice;
    if (result != DVX_OK) {
        UTK_Log_Print(plugin.Log(), u"VELM_StartRecord, DVX_GetAudioDeviceList() error: %s",
                      TextOf(DVX_GetErrorStr(result)));
        return kFailed;
    }
    // Every device name is logged through LogSafe first, so the log shows what the match was tried
    // against.
    for (int32_t i = 0; i < count; ++i)
        UTK_Log_Print(plugin.Log(), u"Audio Device Name: %s", LogSafe(names[i]).c_str());
    for (int32_t i = 0; i < count; ++i) {
        const std::string name = Utf8Of(names[i]);
        for (const char* known : kMicrophoneNames)
            if (name.find(known) != std::string::npos) {
                *chosen = names[i];
                return kOk;
            }
    }
    return kNoDevice;
}

// The camera's device name, and whether the model has that camera.
PlugError RecordingCameraName(CPlugin& plugin, int camera, std::string* name)
{
    int32_t model = 0;
    std::string name1;
    std::string name2;
    CHECK(Identify(plugin, camera, &model, &name1, &name2));
    const DeviceModel* entry = plugin.Models().Find(model);
    // Camera 0 uses MainCameraName for a known model, or else the name Identify gave. Camera 1
    // needs a known model with a non-empty second name, or it answers kNotSupported.
    if (camera == 0) {
        *name = entry != nullptr ? MainCameraName(plugin, *entry) : name1;
        return kOk;
    }
    if (entry == nullptr || entry->second.empty())
        return kNotSupported;
    *name = entry->second;
    return kOk;
}

PlugError OpenError(int32_t result)
{
    switch (result) {
    case DVX_ERROR_NO_DEVICE:
        return kNoDevice;
    case DVX_ERROR_NOT_SUPPORTED:
    case DVX_ERROR_CONTROL_UNSUPPORTED:
        return kNotSupported;
    default:
        return kFailed;
    }
}

PlugError StartupError(int32_t result)
{
    switch (result) {
    case REC_ERROR_OUT_OF_MEMORY:
        return kOutOfMemory;
    case REC_ERROR_FILE_CREATE:
        return kRecordFailed;
    default:
        return kFailed;
    }
}

// The extension is compared in lower case, so "clip.MP4" passes. A recording on either camera
// answers kBusy, which keeps recordings to one at a time. Camera 1 is also refused while face mode
// is set.
PlugError StartChecks(CommandCall& call, int32_t index)
{
    CPlugin& plugin = call.Plugin();
    CHECK(RequireInitialised(plugin));
    CHECK(RequireTexts(call, {"file"}));
    CHECK(RequireCameraIndex(index));
    if (LowerExtension(call.Text("file")) != "mp4")
        return kBadRecordExtension;
    const SharedFlags& flags = plugin.Flags();
    if (flags.recording[0].load() != 0 || flags.recording[1].load() != 0)
        return kBusy;
    if (index == 1 && flags.faceMode.load() != 0)
        return kBusy;
    if (plugin.Slot(index).open)
        return kAlreadyOpen;
    return kOk;
}

// Opens the camera with its microphone, starts the file and the pipeline.
PlugError OpenAndRecord(CPlugin& plugin, int camera, const std::u16string& microphone, const std::u16string& file)
{
    UTK_LOG log = plugin.Log();
    CameraSlot& slot = plugin.Slot(camera);
    void* dvx = plugin.Libs().dvx[camera];
    void* rec = plugin.Libs().rec;
    // The new generation is taken before the context is built, so the pipeline carries it.
    slot.generation = plugin.NewCameraGeneration();
    CameraContext context{camera,          slot.generation, log,           plugin.Libs().imk, dvx, plugin.Libs().prx,
                          &plugin.Flags(), plugin.Queue(),  plugin.Clock()};
    context.rec = rec;
    // The recording watermarks for this camera, which the pipeline hands to the recorder with each
    // frame.
    context.recordMarks = plugin.Libs().textLists[camera][kRecordWatermarks];
    slot.pipeline.reset(new CCamera(context));
    const dvx_video_mode mode{0, slot.capture.width, slot.capture.height};
    const std::u16string name = Utf16Of(slot.deviceName);
    dvx_audio_format audio{};
    // DVX_OpenDevice fills `audio`, and its rate, channels and bits become the recorder's sound
    // format.
    int32_t result = DVX_OpenDevice(dvx, 0, 0, name.c_str(), &mode, &CCamera::OnFrame, microphone.c_str(), &audio,
                                    &CCamera::OnAudio, slot.pipeline.get());
    if (result != DVX_OK) {
        UTK_Log_Print(log, u"VELM_StartRecord, DVX_OpenDevice() error: %s", TextOf(DVX_GetErrorStr(result)));
        return OpenError(result);
    }
    const rec_video_params video{REC_CODEC_H264,     kRecordQuality,      0,
                                 slot.capture.width, slot.capture.height, kRecordFps};
    const rec_audio_format sound{audio.sampleRate, audio.channels, audio.bitsPerSample};
    result = REC_Startup(rec, log, file.c_str(), &video, &sound, &CCamera::OnRecordProgress, slot.pipeline.get());
    // Each failure undoes only the steps already taken, closing the device and cleaning up the
    // recorder as needed.
    if (result != REC_OK) {
        UTK_Log_Print(log, u"VELM_StartRecord, REC_Startup() error: %s", TextOf(REC_GetErrorStr(result)));
        DVX_CloseDevice(dvx);
        return StartupError(result);
    }
    const PipelineSettings settings{slot.preview, false, Size{}};
    if (slot.pipeline->Start(settings) != kOk) {
        DVX_CloseDevice(dvx);
        REC_Cleanup(rec);
        return kFailed;
    }
    // The recording flag is raised before the preview starts, and it is dropped again if the
    // preview fails.
    plugin.Flags().recording[camera] = 1;
    result = DVX_StartPreview(dvx);
    if (result != DVX_OK) {
        UTK_Log_Print(log, u"VELM_StartRecord, DVX_StartPreview() error: %s", TextOf(DVX_GetErrorStr(result)));
        plugin.Flags().recording[camera] = 0;
        slot.pipeline->Stop();
        DVX_CloseDevice(dvx);
        REC_Cleanup(rec);
        return kFailed;
    }
    // The slot counts as open only after every step has succeeded. On any error, Cmd_StartRecord
    // resets the slot.
    slot.open = true;
    return kOk;
}

}  // namespace

PlugError Cmd_StartRecord(CommandCall& call)
{
    CPlugin& plugin = call.Plugin();
    const int32_t index = call.Int("index");
    CHECK(StartChecks(call, index));
    // The new settings are built in a local slot, so a failed name or microphone lookup leaves the
    // real slot untouched. They are moved in only after those lookups pass.
    CameraSlot opening;
    opening.preview = plugin.Slot(index).preview;
    CHECK(RecordingCameraName(plugin, index, &opening.deviceName));
    std::u16string microphone;
    CHECK(ChooseMicrophone(plugin, plugin.Libs().dvx[index], &microphone));
    opening.capture = Size{call.Int("width"), call.Int("height")};
    // Camera 0 clears turnDetect, pageFill and processType, and camera 1 clears faceMode, before
    // the device opens.
    if (index == 0) {
        SharedFlags& flags = plugin.Flags();
        flags.turnDetect = 0;
        flags.pageFill = 0;
        flags.processType = 0;
    } else {
        plugin.Flags().faceMode = 0;
    }
    CameraSlot& slot = plugin.Slot(index);
    slot = std::move(opening);
    const PlugError error = OpenAndRecord(plugin, index, microphone, call.Text("file"));
    if (error != kOk)
        slot.Reset();
    return error;
}

PlugError Cmd_StopRecord(CommandCall& call)
{
    CPlugin& plugin = call.Plugin();
    CHECK(RequireInitialised(plugin));
    const SharedFlags& flags = plugin.Flags();
    // Camera 0 is checked first, and -1 means neither camera is recording.
    const int camera = flags.recording[0].load() != 0 ? 0 : flags.recording[1].load() != 0 ? 1 : -1;
    if (camera < 0)
        return kNotRecording;
    plugin.CloseCamera(camera);  // ends the recording with the camera
    return kOk;
}

}  // namespace velm
