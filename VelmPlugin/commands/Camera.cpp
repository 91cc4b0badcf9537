// Camera commands: identify, open and close the cameras, their resolutions,
// preview sizes, picture controls, serial number and buzzer.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "camera/VendorInstructions.h"
#include "commands/Checks.h"
#include "commands/Commands.h"
#include "common/LibDVX.h"
#include "common/LogSafe.h"
#include "common/UtkText.h"
#include "plugin/CPlugin.h"

namespace velm {
namespace {

// LibDVX's text for a result, with a fixed fallback so the log lines never receive a null string.
const char16_t* DvxText(int32_t result)
{
    const char16_t* text = DVX_GetErrorStr(result);
    return text != nullptr ? text : u"unknown error";
}

// LibDVX results of identifying or opening: 5 no device, 6 and 22 not supported.
PlugError OpenError(int32_t result)
{
    switch (result) {
    case DVX_OK:
        return kOk;
    case DVX_ERROR_NO_DEVICE:
        return kNoDevice;
    case DVX_ERROR_NOT_SUPPORTED:
    case DVX_ERROR_CONTROL_UNSUPPORTED:
        return kNotSupported;
    default:
        return kFailed;
    }
}

}  // namespace

// The connected model as camera 0 knows it: camera 0's stored values while
// it (or a second camera of the same model) is open, else LibDVX's answer.
PlugError Identify(CPlugin& plugin, int slotIndex, int32_t* model, std::string* name1, std::string* name2)
{
    // Slot 0 is checked first. When asked for camera 0, an open slot of either camera answers, as
    // long as it was not taken from the device list; when asked for camera 1, only slot 0 counts.
    // Example: asking for camera 1 while only slot 1 is open falls through to LibDVX on dvx[1].
    for (int other = 0; other < 2; ++other) {
        const CameraSlot& slot = plugin.Slot(other);
        if (slot.open && !slot.TakenFromList() && (other == 0 || slotIndex == 0)) {
            *model = slot.model;
            *name1 = slot.name1;
            *name2 = slot.name2;
            return kOk;
        }
    }
    char16_t first[DVX_NAME_LENGTH] = {};
    char16_t second[DVX_NAME_LENGTH] = {};
    // With no stored answer, the slot's own LibDVX instance is asked; any failure other than no
    // device becomes kFailed.
    const int32_t result = DVX_GetDeviceModel(plugin.Libs().dvx[slotIndex], 0, model, first, second);
    if (result != DVX_OK)
        return result == DVX_ERROR_NO_DEVICE ? kNoDevice : kFailed;
    *name1 = Utf8Of(first);
    *name2 = Utf8Of(second);
    return kOk;
}

// The name camera 0 opens under: a model sold under several names opens
// the one whose camera is present.
std::string MainCameraName(CPlugin& plugin, const DeviceModel& entry)
{
    // A model with a single camera name opens that name without reading the device list.
    if (entry.cameras.size() < 2)
        return entry.camera;
    int32_t count = 0;
    dvx_device_entry* entries = nullptr;
    // The list is freed on return. If LibDVX fails, present stays empty and CameraToOpen receives
    // an empty list.
    const int32_t result = DVX_GetDeviceList(plugin.Libs().dvx[0], &count, &entries);
    std::unique_ptr<dvx_device_entry, decltype(&UTK_Free)> owned(entries, &UTK_Free);
    std::vector<std::string> present;
    for (int32_t i = 0; result == DVX_OK && i < count; ++i)
        present.push_back(Utf8Of(entries[i].name));
    return entry.CameraToOpen(present);
}

namespace {

// Which camera to open for camera 1, and its resolutions.
PlugError ChooseSecondCamera(CPlugin& plugin, int32_t index, CameraSlot& slot)
{
    // Index 3 takes camera 1 from the device list instead of the model table. Every listed name
    // the table knows is a candidate, and the resolutions come from the chosen entry, at most
    // DVX_MAX_RESOLUTIONS of them.
    if (index == 3) {
        int32_t count = 0;
        dvx_device_entry* entries = nullptr;
        const int32_t result = DVX_GetDeviceList(plugin.Libs().dvx[1], &count, &entries);
        std::unique_ptr<dvx_device_entry, decltype(&UTK_Free)> owned(entries, &UTK_Free);
        if (result != DVX_OK)
            return result == DVX_ERROR_NO_DEVICE ? kNoDevice : kFailed;
        const dvx_device_entry* chosen = nullptr;
        for (int32_t i = 0; i < count; ++i)
            if (plugin.Models().KnowsCameraName(Utf8Of(entries[i].name)))
                chosen = &entries[i];  // the last candidate wins
        if (chosen == nullptr)
            return kNoDevice;
        // Marks the slot as taken from the list, so Identify never answers from it.
        slot.model = kListedCameraModel;
        slot.deviceName = Utf8Of(chosen->name);
        slot.resolutions.clear();
        for (int32_t i = 0; i < chosen->count && i < DVX_MAX_RESOLUTIONS; ++i)
            slot.resolutions.push_back({chosen->resolutions[i].width, chosen->resolutions[i].height});
        return kOk;
    }
    // Indexes 1 and 2 identify the connected model first: index 1 opens the model's second name,
    // index 2 its alternative name.
    CHECK(Identify(plugin, 1, &slot.model, &slot.name1, &slot.name2));
    const DeviceModel* entry = plugin.Models().Find(slot.model);
    const std::string& name = entry == nullptr ? std::string() : index == 1 ? entry->second : entry->alternative;
    // A model the table lacks, or one with no name for this index, cannot be opened as camera 1.
    if (name.empty())
        return kNotSupported;
    slot.deviceName = name;
    // Only index 1 passes the model's second-largest size; index 2 passes an empty size.
    slot.resolutions = SecondCameraResolutions(
        index == 1 && entry != nullptr ? Size{entry->secondLargestWidth, entry->secondLargestHeight} : Size{});
    return kOk;
}

// The configuration block (instruction 24), moved in pieces of the model's
// transfer length; gives 0, a LibDVX result, or 38 when the camera has no block.
int32_t ReadConfigBlock(void* dvx, int32_t bufferSize, std::vector<uint8_t>* block)
{
    // The block takes two exchanges: the first asks for its size, the second for its bytes. Each
    // transfer is bufferSize bytes, the model's configuration-block length.
    std::vector<uint8_t> buffer(bufferSize, 0);
    buffer[vendor::kConfigRequestByte] = vendor::kConfigSizeRequest;
    int32_t result = DVX_SendInstruct(dvx, vendor::kConfigBlock, buffer.data(), bufferSize);
    if (result == DVX_OK)
        result = DVX_RecvInstruct(dvx, vendor::kConfigBlock, buffer.data(), bufferSize);
    if (result != DVX_OK)
        return result;
    // The size comes back little-endian in bytes 0 and 1: 0x2C then 0x01 gives 0x012C, which is
    // 300 bytes.
    const size_t size = buffer[0] | (buffer[1] << 8);
    if (size == 0)
        return 38;
    // The buffer is zeroed again, so byte 1 alone tells the camera what is asked.
    std::fill(buffer.begin(), buffer.end(), 0);
    buffer[vendor::kConfigRequestByte] = vendor::kConfigDataRequest;
    result = DVX_SendInstruct(dvx, vendor::kConfigBlock, buffer.data(), bufferSize);
    block->clear();
    // Pieces are at most bufferSize long: 300 bytes with a 128-byte transfer arrive as 128, 128
    // and 44. A failed receive ends the loop and its result is returned, with the pieces already
    // received left in block.
    while (result == DVX_OK && block->size() < size) {
        const size_t piece = std::min<size_t>(bufferSize, size - block->size());
        result = DVX_RecvInstruct(dvx, vendor::kConfigBlock, buffer.data(), static_cast<int32_t>(piece));
        if (result == DVX_OK)
            block->insert(block->end(), buffer.begin(), buffer.begin() + piece);
    }
    return result;
}

// What camera 0 needs right after it opened: serial number, configuration
// block or automatic picture controls.
void PrepareMainCamera(CPlugin& plugin, CameraSlot& slot)
{
    UTK_LOG log = plugin.Log();
    void* dvx = plugin.Libs().dvx[0];
    // One byte longer than the serial and zero-filled; strnlen below never counts past
    // DVX_SERIAL_LENGTH.
    char serial[DVX_SERIAL_LENGTH + 1] = {};
    const int32_t result = DVX_GetSerialNumber(dvx, slot.model, serial);
    if (result != DVX_OK)
        UTK_Log_Print(log, u"VELM_OpenDevice, DVX_GetSerialNumber() error: %d", result);
    // If the serial is empty, Cmd_GetDeviceID later answers kNotSupported.
    slot.serial.assign(serial, strnlen(serial, DVX_SERIAL_LENGTH));
    UTK_Log_Print(log, u"serial number: %hs", LogSafe(slot.serial).c_str());

    const DeviceModel& model = plugin.ModelOf(0);
    // Stream models take their stills from the stream from the start. Vendor models begin with
    // vendor stills and may switch below.
    slot.stillFromStream = model.stills == StillKind::Stream;
    if (model.stills == StillKind::Vendor) {
        if (model.configBlockLength > 0) {
            const int32_t config = ReadConfigBlock(dvx, model.configBlockLength, &slot.configBlock);
            if (config != 0)
                UTK_Log_Print(log, u"Failed to get device config data: %d", config);
        }
        // The acknowledgement packet is sent once at open. A camera that answers it with a
        // not-supported result switches to stills from the stream; any other failure is only
        // logged.
        if (model.acknowledgeStillAtOpen) {
            const int32_t result = DVX_SendInstruct(dvx, vendor::kStillAcknowledge, vendor::kStillAcknowledgePacket,
                                                    sizeof vendor::kStillAcknowledgePacket);
            if (result != DVX_OK) {
                UTK_Log_Print(log, u"VELM_OpenDevice, DVX_SendInstruct() error: %s", DvxText(result));
                slot.stillFromStream = result == DVX_ERROR_NOT_SUPPORTED || result == DVX_ERROR_CONTROL_UNSUPPORTED;
            }
        }
    }
    if (slot.stillFromStream)
        UTK_Log_Print(log, u"VELM_OpenDevice, the camera takes no vendor still: its stills come from the stream");
    // Models that adjust in processing leave the camera's controls alone and keep the ranges at
    // {0, 0}. The others switch to automatic mode and read the ranges that SetPictureControl
    // scales into.
    if (!model.adjustInProcessing) {
        DVX_SetAutoBrightness(dvx);
        DVX_SetAutoContrast(dvx);
        if (DVX_GetBrightnessRange(dvx, &slot.brightnessRange[0], &slot.brightnessRange[1]) == DVX_OK)
            UTK_Log_Print(log, u"brightness ranges(%d, %d)", slot.brightnessRange[0], slot.brightnessRange[1]);
        if (DVX_GetContrastRange(dvx, &slot.contrastRange[0], &slot.contrastRange[1]) == DVX_OK)
            UTK_Log_Print(log, u"contrast ranges(%d, %d)", slot.contrastRange[0], slot.contrastRange[1]);
    }
}

// The capture state of a freshly opened camera 0.
void ResetCaptureState(CPlugin& plugin, CameraSlot& slot)
{
    // Flags shared with the capture side, set back to their starting values for the new open.
    SharedFlags& flags = plugin.Flags();
    flags.stillReady = 1;
    flags.turnDetect = 0;
    flags.cardReading = 0;
    flags.pageFill = 0;
    flags.edgeRepair = 1;
    flags.a4Wide = 0;
    flags.processType = 0;
    slot.angle = 0;
    // 0 and 10 are the values that Cmd_SetBrightness and Cmd_SetContrast treat as automatic.
    slot.storedBrightness = 0;
    slot.storedContrast = 10;
    slot.jpegPriority = 0;
    slot.jpegSize = 0;
}

// Opens the chosen camera of a slot and starts its preview.
PlugError OpenAndPreview(CPlugin& plugin, int camera, CameraSlot& slot)
{
    UTK_LOG log = plugin.Log();
    void* dvx = plugin.Libs().dvx[camera];
    // Camera 0 opens in its model's video mode; camera 1 always opens in kSecondCameraVideoMode.
    const Size mode = camera == 0 ? plugin.ModelOf(0).video : kSecondCameraVideoMode;
    const dvx_video_mode videoMode{0, mode.width, mode.height};
    // Each open gets a new generation, which the pipeline's packets carry so that packets from an
    // earlier open can be told apart.
    slot.generation = plugin.NewCameraGeneration();
    CameraContext context{camera,          slot.generation, log,           plugin.Libs().imk, dvx, plugin.Libs().prx,
                          &plugin.Flags(), plugin.Queue(),  plugin.Clock()};
    context.fcx = plugin.Libs().fcx;
    // The pipeline is created before the device opens, because its pointer is the user data of the
    // frame and still callbacks.
    slot.pipeline.reset(new CCamera(context));
    const std::u16string name = Utf16Of(slot.deviceName);
    // The still callback is registered only when the camera's model takes stills.
    const bool stills = plugin.StillsOf(camera) != StillKind::None;
    int32_t result = DVX_OpenDeviceEx(dvx, 0, 0, name.c_str(), &videoMode, &CCamera::OnFrame,
                                      stills ? &CCamera::OnStill : nullptr, slot.pipeline.get());
    if (result != DVX_OK) {
        UTK_Log_Print(log, u"VELM_OpenDevice, DVX_OpenDeviceEx() error: %s", DvxText(result));
        slot.pipeline.reset();
        return OpenError(result);
    }
    // The steps run in order, and each failure undoes the earlier ones: a failed open drops the
    // pipeline, a failed pipeline start also closes the device, and a failed preview also stops
    // the pipeline.
    if (camera == 0)
        PrepareMainCamera(plugin, slot);

    const DeviceModel& model = plugin.ModelOf(camera);
    // Border trimming applies only to camera 0, and only where its model asks for it.
    const PipelineSettings settings{slot.preview, camera == 0 && model.borderTrim, model.smallStill};
    if (slot.pipeline->Start(settings) != kOk) {
        DVX_CloseDevice(dvx);
        slot.pipeline.reset();
        return kFailed;
    }
    // Camera 0's resolutions come from its model; camera 1 keeps the ones ChooseSecondCamera set.
    if (camera == 0)
        slot.resolutions = model.captures;
    result = DVX_StartPreview(dvx);
    if (result != DVX_OK) {
        UTK_Log_Print(log, u"VELM_OpenDevice, DVX_StartPreview() error: %s", DvxText(result));
        slot.pipeline->Stop();
        DVX_CloseDevice(dvx);
        slot.pipeline.reset();
        return kFailed;
    }
    if (camera == 0) {
        ResetCaptureState(plugin, slot);
        // Only camera 0 starts the hardware scan, which reports through CPlugin::OnHardwareScan
        // with the plugin as user data.
        DVX_StartDetectHardwareScan(dvx, slot.model, &CPlugin::OnHardwareScan, &plugin);
    } else {
        slot.angle = 0;
    }
    // Set last, so a slot counts as open only after every step succeeded. The capture size starts
    // at the first listed resolution, or 0x0 when the list is empty.
    slot.open = true;
    slot.capture = slot.resolutions.empty() ? Size{} : slot.resolutions.front();
    return kOk;
}

// The scale of a page value to the camera's control range, truncated and clamped.
int32_t ScaleToRange(double fraction, const int32_t range[2])
{
    // Example: brightness 64 gives the fraction (64 + 128) / 256 = 0.75; in a range of {-64, 64}
    // that is -64 + 0.75 * 128 = 32. The cast truncates toward zero, so -10.7 becomes -10 before
    // the clamp.
    const double value = range[0] + fraction * (range[1] - range[0]);
    const int32_t truncated = static_cast<int32_t>(value);
    return std::max(range[0], std::min(range[1], truncated));
}

// Brightness and contrast: the page's scale, the value meaning automatic,
// and how a value maps onto the camera's own range.
struct PictureControl {
    int32_t low;
    int32_t high;
    int32_t automatic;
    // Maps a page value onto 0 to 1, from -128..128 for brightness and from 5..20 for contrast.
    double (*fraction)(int32_t value);
    int32_t CameraSlot::*stored;  // models that apply it in processing keep it here
    // Where PrepareMainCamera stored the camera's own range for this control.
    int32_t (CameraSlot::*range)[2];
    int32_t (*setAutomatic)(void* dvx);
    int32_t (*setManual)(void* dvx, int32_t value);
    const char16_t* failureLine;
};

PlugError SetPictureControl(CommandCall& call, const PictureControl& control)
{
    CPlugin& plugin = call.Plugin();
    const int32_t value = call.Int("value");
    // The open check comes before the range check, so a closed camera answers with
    // RequireOpenCamera's error whatever the value.
    CHECK(RequireOpenCamera(plugin, 0));
    if (value < control.low || value > control.high)
        return kOutOfRange;
    CameraSlot& slot = plugin.Slot(0);
    // These models apply the value in processing: it is only stored, and the camera is left alone.
    if (plugin.ModelOf(0).adjustInProcessing) {
        slot.*control.stored = value;
        return kOk;
    }
    void* dvx = plugin.Libs().dvx[0];
    // The automatic value switches the camera to automatic mode. Any other value is scaled:
    // contrast 15 gives (15 - 5) / 15 ≈ 0.667, which in a range of {0, 100} sets 66.
    const int32_t result = value == control.automatic
                               ? control.setAutomatic(dvx)
                               : control.setManual(dvx, ScaleToRange(control.fraction(value), slot.*control.range));
    if (result != DVX_OK) {
        UTK_Log_Print(plugin.Log(), control.failureLine, value, DvxText(result));
        return kFailed;
    }
    return kOk;
}

PlugError BuzzerCheck(CPlugin& plugin)
{
    CHECK(RequireOpenCamera(plugin, 0));
    // The buzzer commands need an open camera 0 whose model has a buzzer.
    return plugin.ModelOf(0).buzzer ? kOk : kNotSupported;
}

}  // namespace

PlugError Cmd_OpenDevice(CommandCall& call)
{
    CPlugin& plugin = call.Plugin();
    const int32_t index = call.Int("index");
    CHECK(RequireInitialised(plugin));
    // Indexes 1 to 3 all mean camera 1; they differ only in how ChooseSecondCamera picks the
    // device.
    if (index < 0 || index > 3)
        return kBadCameraIndex;
    const int camera = index == 0 ? 0 : 1;
    CameraSlot& slot = plugin.Slot(camera);
    if (slot.open)
        return kAlreadyOpen;
    // The slot is built locally, so a failed identify or choice leaves the stored slot as it was;
    // the page's preview size is carried over.
    CameraSlot opening;
    opening.preview = slot.preview;
    if (camera == 0) {
        CHECK(Identify(plugin, 0, &opening.model, &opening.name1, &opening.name2));
        const DeviceModel* entry = plugin.Models().Find(opening.model);
        opening.deviceName = entry != nullptr ? MainCameraName(plugin, *entry) : opening.name1;
    } else {
        CHECK(ChooseSecondCamera(plugin, index, opening));
    }
    // The slot is moved in before opening, because the pipeline and every value OpenAndPreview
    // writes must live in the plugin's slot.
    slot = std::move(opening);
    const PlugError error = OpenAndPreview(plugin, camera, slot);
    if (error != kOk)
        slot.Reset();
    return error;
}

PlugError Cmd_CloseDevice(CommandCall& call)
{
    CPlugin& plugin = call.Plugin();
    const int32_t index = call.Int("index");
    CHECK(RequireInitialised(plugin));
    CHECK(RequireCameraIndex(index));
    // A camera that is recording cannot be closed.
    if (plugin.Flags().recording[index].load() != 0)
        return kBusy;
    if (!plugin.Slot(index).open)
        return kNotOpen;
    plugin.CloseCamera(index);
    return kOk;
}

PlugError Cmd_SetResolution(CommandCall& call)
{
    const int32_t index = call.Int("index", 0);
    CHECK(RequireOpenCamera(call.Plugin(), index));
    CameraSlot& slot = call.Plugin().Slot(index);
    Size size{call.Int("width"), call.Int("height")};
    // 0x0 picks the first listed resolution; any other size must appear in the list exactly.
    if (size.width == 0 && size.height == 0 && !slot.resolutions.empty())
        size = slot.resolutions.front();
    if (!Contains(slot.resolutions, size))
        return kBadResolution;
    slot.capture = size;
    return kOk;
}

PlugError Cmd_GetResolutionList(CommandCall& call)
{
    const int32_t index = call.Int("index");
    CHECK(RequireOpenCamera(call.Plugin(), index));
    Json::Value& list = call.Reply()["list"];
    for (const Size& size : call.Plugin().Slot(index).resolutions)
        list.append(std::to_string(size.width) + "*" + std::to_string(size.height));
    return kOk;
}

PlugError Cmd_PreviewResolution(CommandCall& call)
{
    CPlugin& plugin = call.Plugin();
    const int32_t index = call.Int("index");
    CHECK(RequireInitialised(plugin));
    CHECK(RequireCameraIndex(index));
    CameraSlot& slot = plugin.Slot(index);
    // The preview size can change only while the camera is closed, because it is handed to the
    // pipeline when the camera opens.
    if (slot.open)
        return kAlreadyOpen;
    const Size size{call.Int("width"), call.Int("height")};
    if (!Contains(PreviewSizes(index), size))
        return kBadResolution;
    slot.preview = size;
    return kOk;
}

PlugError Cmd_SetBrightness(CommandCall& call)
{
    static const PictureControl kBrightness = {-128,
                                               128,
                                               0,
                                               [](int32_t value) { return (value + 128) / 256.0; },
                                               &CameraSlot::storedBrightness,
                                               &CameraSlot::brightnessRange,
                                               &DVX_SetAutoBrightness,
                                               &DVX_SetManualBrightness,
                                               u"VELM_SetBrightness, value: %d, error: %s"};
    return SetPictureControl(call, kBrightness);
}

PlugError Cmd_SetContrast(CommandCall& call)
{
    static const PictureControl kContrast = {5,
                                             20,
                                             10,
                                             [](int32_t value) { return (value - 5) / 15.0; },
                                             &CameraSlot::storedContrast,
                                             &CameraSlot::contrastRange,
                                             &DVX_SetAutoContrast,
                                             &DVX_SetManualContrast,
                                             u"VELM_SetContrast, value: %d, error: %s"};
    return SetPictureControl(call, kContrast);
}

PlugError Cmd_SetBuzzerStatus(CommandCall& call)
{
    CPlugin& plugin = call.Plugin();
    const int32_t on = call.Int("on");
    CHECK(RequireInitialised(plugin));
    // on is checked before the camera, so a bad value answers kOutOfRange even with no camera
    // open.
    if (on != 0 && on != 1)
        return kOutOfRange;
    CHECK(BuzzerCheck(plugin));
    // A 30-byte packet: the five header bytes, then zeros.
    const vendor::BuzzerPacket packet = vendor::MakeBuzzerPacket(on != 0 ? vendor::kBuzzerOn : vendor::kBuzzerOff);
    const int32_t result =
        DVX_SendInstruct(plugin.Libs().dvx[0], vendor::kBuzzer, packet.data(), static_cast<int32_t>(packet.size()));
    if (result != DVX_OK) {
        UTK_Log_Print(plugin.Log(), u"VELM_SetBuzzerStatus, DVX_SendInstruct() error: %s", DvxText(result));
        return kFailed;
    }
    return kOk;
}

PlugError Cmd_GetBuzzerStatus(CommandCall& call)
{
    CPlugin& plugin = call.Plugin();
    CHECK(BuzzerCheck(plugin));
    void* dvx = plugin.Libs().dvx[0];
    // The same buffer carries the state request out and receives the answer back.
    vendor::BuzzerPacket packet = vendor::MakeBuzzerPacket(vendor::kBuzzerState);
    const int32_t length = static_cast<int32_t>(packet.size());
    int32_t result = DVX_SendInstruct(dvx, vendor::kBuzzer, packet.data(), length);
    if (result == DVX_OK)
        result = DVX_RecvInstruct(dvx, vendor::kBuzzer, packet.data(), length);
    if (result != DVX_OK) {
        UTK_Log_Print(plugin.Log(), u"VELM_GetBuzzerStatus, DVX_RecvInstruct() error: %s", DvxText(result));
        return kFailed;
    }
    // Any value other than 1 in byte 2 reports off.
    call.Reply()["on"] = packet[vendor::kBuzzerStateByte] == 1 ? 1 : 0;
    return kOk;
}

PlugError CameraModelOf(CPlugin& plugin, int32_t* model)
{
    // Only the model number is kept; the names are thrown away.
    std::string name1, name2;
    return Identify(plugin, 0, model, &name1, &name2);
}

int32_t ModelPeripheral(CPlugin& plugin, int32_t no, std::vector<int32_t> DeviceModel::*list)
{
    // no counts from 1, so 1 and 2 read the first and second entries of the list. Any other no, a
    // failed identify, an unknown model or a list shorter than no gives 0; for example, a list {7}
    // with no 2 gives 0.
    if (no != 1 && no != 2)
        return 0;
    int32_t model = 0;
    if (CameraModelOf(plugin, &model) != kOk)
        return 0;
    const DeviceModel* entry = plugin.Models().Find(model);
    if (entry == nullptr || (entry->*list).size() < static_cast<size_t>(no))
        return 0;
    return (entry->*list)[static_cast<size_t>(no - 1)];
}

PlugError Cmd_GetDeviceModel(CommandCall& call)
{
    CPlugin& plugin = call.Plugin();
    CHECK(RequireInitialised(plugin));
    int32_t model = 0;
    std::string name1, name2;
    CHECK(Identify(plugin, 0, &model, &name1, &name2));
    const DeviceModel* entry = plugin.Models().Find(model);
    // The reply carries the model's display name, so a model missing from the table fails.
    if (entry == nullptr)
        return kFailed;
    call.Reply()["model"] = entry->display;
    return kOk;
}

PlugError Cmd_GetDeviceID(CommandCall& call)
{
    CPlugin& plugin = call.Plugin();
    CHECK(RequireOpenCamera(plugin, 0));
    const std::string& serial = plugin.Slot(0).serial;
    // An empty serial means no serial was read when camera 0 opened.
    if (serial.empty())
        return kNotSupported;
    call.Reply()["did"] = serial;
    return kOk;
}

PlugError Cmd_QueryDeviceID(CommandCall& call)
{
    CPlugin& plugin = call.Plugin();
    // A temporary LibDVX instance of its own, deleted on every return, so no camera has to be open
    // and the plugin's instances are not touched.
    std::unique_ptr<void, int32_t (*)(void*)> dvx(DVX_Create(), &DVX_Delete);
    if (!dvx)
        return kOutOfMemory;
    ApplyCameraOptions(dvx.get(), plugin.Config().camera, plugin.Log());
    int32_t result = DVX_Startup(dvx.get(), plugin.Log());
    char serial[DVX_SERIAL_LENGTH + 1] = {};
    if (result == DVX_OK)
        result = DVX_QuerySerialNumber(dvx.get(), 5, "dno_1047", serial);
    // Cleanup runs whether or not the startup succeeded.
    DVX_Cleanup(dvx.get());
    if (result != DVX_OK) {
        UTK_Log_Print(plugin.Log(), u"ID_QueryDeviceID, DVX_QuerySerialNumber() error: %s", DvxText(result));
        return result == DVX_ERROR_NO_DEVICE ? kNoDevice : kFailed;
    }
    // The serial is cut at its first zero byte, or at DVX_SERIAL_LENGTH bytes.
    call.Reply()["did"] = std::string(serial, strnlen(serial, DVX_SERIAL_LENGTH));
    return kOk;
}

}  // namespace velm
