// Captures: ID_GrabImage and ID_GrabBase64 fill a processing job with the
// request and the camera's settings and hand it, with the camera's image,
// to the image-processing library; the result comes back as event 301/318.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>

#include "camera/VendorInstructions.h"
#include "commands/Checks.h"
#include "commands/Commands.h"
#include "common/LibDVX.h"
#include "common/LibGFX.h"
#include "common/LogSafe.h"
#include "common/LibPRX.h"
#include "events/EventPackets.h"
#include "platform/CompletionQueue.h"
#include "plugin/CPlugin.h"

namespace velm {
namespace {

// This is the longest extension FormatOf looks at; a longer one is rejected before it is copied.
// Example: "a.jpg" has its dot at 1 and size 5, so 5 - 1 - 1 = 3 characters.
constexpr size_t kMaxExtension = 23;

// Output format from the file's extension; -1 when unknown.
int32_t FormatOf(const std::string& file)
{
    const size_t dot = file.rfind('.');
    if (dot == std::string::npos || file.size() - dot - 1 > kMaxExtension)
        return -1;
    // A name ending in a dot gives an empty extension, which no entry matches.
    std::string extension = file.substr(dot + 1);
    // The lambda takes unsigned char because std::tolower is undefined for negative char values
    // other than EOF.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    static const struct {
        const char* extension;
        int32_t format;
    } kFormats[] = {
        {"jpg", PRX_FORMAT_JPEG},  {"jpeg", PRX_FORMAT_JPEG}, {"bmp", PRX_FORMAT_BMP}, {"png", PRX_FORMAT_PNG},
        {"tiff", PRX_FORMAT_TIFF}, {"tif", PRX_FORMAT_TIFF},  {"pdf", PRX_FORMAT_PDF},
    };
    for (const auto& entry : kFormats)
        if (extension == entry.extension)
            return entry.format;
    return -1;
}

// LibPRX's results: of a capture job, as its event carries them, and of
// handing a job over. A code a table does not name is 1.
const CodeMapping kCaptureResults[] = {
    {PRX_OK, kOk},
    {PRX_ERROR_OUT_OF_MEMORY, kOutOfMemory},
    {PRX_ERROR_PROCESSING, kProcessingFailed},
    {PRX_ERROR_ENCODE, kImageFailed},
    {PRX_ERROR_FILE_WRITE, kFileWriteFailed},
};
const CodeMapping kProcessRequestResults[] = {{PRX_OK, kOk}, {PRX_ERROR_OUT_OF_MEMORY, kOutOfMemory}};

// The processing callback (a LibPRX thread): copy, queue, return.
void OnProcessed(int32_t result, int32_t paper, int32_t format, int32_t barcodeType, const char16_t* barcodeText,
                 const char16_t* const outputs[PRX_MAX_OUTPUTS], void* user)
{
    // user is the CPlugin that RunCaptureJob passed to PRX_Process.
    auto* plugin = static_cast<CPlugin*>(user);
    UTK_Log_Print(plugin->Log(), u"IPP_CALLBACK, error: %d, Paper: %d, Format: %d, bcType: %d, bcText: %s\n", result,
                  paper, format, barcodeType, LogSafe(barcodeText).c_str());
    // The error is mapped on this thread, and the Base64 flag comes from the job's format. If no
    // packet can be made, the result is dropped after logging.
    CapturePacket* packet = NewCapturePacket(Mapped(kCaptureResults, result), format == PRX_FORMAT_BASE64_JPEG,
                                             barcodeType, barcodeText, outputs, plugin->Log());
    if (packet == nullptr) {
        UTK_Log_Print(plugin->Log(), u"IPP_CALLBACK, UTK_Alloc(%d) error: Out Of Memory",
                      static_cast<int>(sizeof(CapturePacket)));
        return;
    }
    plugin->Queue()->Post(&packet->header);
}

// BMP and PNG have no quality: the page's value is neither checked nor passed on.
bool TakesQuality(int32_t format)
{
    return format == PRX_FORMAT_JPEG || format == PRX_FORMAT_PDF || format == PRX_FORMAT_TIFF ||
           format == PRX_FORMAT_BASE64_JPEG;
}

// The colour mode and options the camera's captures can take: a capture
// that asks for one beyond the camera's limits is not supported.
PlugError RequireWithinLimits(const CommandCall& call, const CaptureLimits& limits)
{
    // colourModes lists the modes the camera refuses, not the ones it takes; each option named in
    // limits is refused only when the page sets it to 1.
    const std::vector<int32_t>& refused = limits.colourModes;
    if (std::find(refused.begin(), refused.end(), call.Int("color")) != refused.end())
        return kNotSupported;
    for (const char* option : limits.options)
        if (call.Int(option) == 1)
            return kNotSupported;
    return kOk;
}

// camera is the checked index, format a LibPRX output format, and file the target path, empty for
// Base64.
struct GrabRequest {
    int32_t camera;
    int32_t format;
    std::u16string file;
};

// base64: the capture goes back as Base64 text (ID_GrabBase64), not to a file.
PlugError CheckGrab(CommandCall& call, bool base64, GrabRequest* request)
{
    // Checks run in a fixed order and the first failure is returned: plugin, index, file, colour
    // mode 0 to 6, format, open camera, not recording, camera limits, preview frame, then TIFF
    // compression and quality where the format uses them.
    CPlugin& plugin = call.Plugin();
    RETURN_IF_ERROR(RequireInitialised(plugin));
    request->camera = call.Int("index");
    RETURN_IF_ERROR(RequireCameraIndex(request->camera));
    if (!base64)
        RETURN_IF_ERROR(RequireTexts(call, {"file"}));
    const int32_t colour = call.Int("color");
    RETURN_IF_ERROR(RequireRange(colour, 0, 6, kBadColorMode));
    // Example: "out.TIF" gives PRX_FORMAT_TIFF; "out.gif" gives -1 and so kBadFormat.
    request->format = base64 ? PRX_FORMAT_BASE64_JPEG : FormatOf(call.Utf8("file"));
    if (request->format < 0)
        return kBadFormat;
    request->file = base64 ? std::u16string() : call.Text("file");
    const CameraSlot& slot = plugin.Slot(request->camera);
    if (!slot.open)
        return kNotOpen;
    if (plugin.Flags().recording[request->camera].load() != 0)
        return kBusy;
    RETURN_IF_ERROR(RequireWithinLimits(call, CaptureLimitsOf(request->camera)));
    // Every capture needs a preview frame here, including one that will later use a still.
    if (slot.lastFrame.empty())
        return kNoPreviewFrame;
    if (request->format == PRX_FORMAT_TIFF)
        RETURN_IF_ERROR(RequireOneOf(call.Int("compress"), {1, 4, 5, 7}, kBadTiffCompression));
    if (TakesQuality(request->format))
        RETURN_IF_ERROR(RequireRange(call.Int("quality"), 0, 100, kBadQuality));
    return kOk;
}

std::unique_ptr<prx_job> FillJob(CommandCall& call, const GrabRequest& request)
{
    CPlugin& plugin = call.Plugin();
    const CameraSlot& slot = plugin.Slot(request.camera);
    const DeviceModel& model = plugin.ModelOf(request.camera);
    // nothrow new yields null instead of throwing, and Grab turns that into kOutOfMemory. The
    // memset leaves each field not set below at 0.
    std::unique_ptr<prx_job> job(new (std::nothrow) prx_job());
    if (!job)
        return job;
    std::memset(job.get(), 0, sizeof(prx_job));
    // borderTrim, a4Wide, round, bpd, bcr, adjust, pageFill, edgeRepair and whiteToTransparent are
    // set only for camera 0; other cameras keep 0.
    const bool main = request.camera == 0;
    job->model = slot.model;
    job->camera = request.camera;
    job->scanWide = slot.scanWide;
    job->borderTrim = main && model.borderTrim ? 1 : 0;
    job->a4Wide = main && plugin.Flags().a4Wide.load() != 0 ? 1 : 0;
    // The config block is cut to PRX_JOB_CONFIG_MAX bytes when longer.
    job->configSize = static_cast<int32_t>(std::min<size_t>(slot.configBlock.size(), PRX_JOB_CONFIG_MAX));
    if (job->configSize > 0)
        std::memcpy(job->config, slot.configBlock.data(), job->configSize);
    // At most PRX_JOB_FILE_UNITS - 1 units are copied, so the zeroed last unit always ends the
    // path.
    const size_t units = std::min<size_t>(request.file.size(), PRX_JOB_FILE_UNITS - 1);
    std::memcpy(job->file, request.file.data(), units * sizeof(char16_t));
    job->format = request.format;
    job->quality = TakesQuality(request.format) ? call.Int("quality") : 0;
    job->tiffCompression = request.format == PRX_FORMAT_TIFF ? call.Int("compress") : 0;
    job->captureWidth = slot.capture.width;
    job->captureHeight = slot.capture.height;
    job->dpi = call.Int("dpi");
    // A model with a positive outputWidth fixes the output size; otherwise fixedSize stays 0.
    if (model.outputWidth > 0) {
        job->fixedSize = 1;
        job->fixedWidth = model.outputWidth;
        job->fixedHeight = model.outputHeight;
    }
    job->processType = slot.processType;
    job->colourMode = call.Int("color");
    job->angle = slot.angle;
    if (main) {
        job->round = call.Int("round") ? 1 : 0;
        job->bpd = call.Int("bpd") ? 1 : 0;
        job->bcr = call.Int("bcr") ? 1 : 0;
        job->adjust = call.Int("adjust") ? 1 : 0;
        job->pageFill = plugin.Flags().pageFill.load() ? 1 : 0;
        job->edgeRepair = plugin.Flags().edgeRepair.load() ? 1 : 0;
    }
    const double* crop = slot.crop;  // left, top, right, bottom
    // The crop rectangle becomes four corners, clockwise from top-left. Example: left 0.1, top
    // 0.2, right 0.9, bottom 0.8 give (0.1,0.2), (0.9,0.2), (0.9,0.8), (0.1,0.8).
    const float quad[8] = {float(crop[0]), float(crop[1]), float(crop[2]), float(crop[1]),
                           float(crop[2]), float(crop[3]), float(crop[0]), float(crop[3])};
    std::memcpy(job->crop, quad, sizeof quad);
    void* watermarks = plugin.Libs().textLists[request.camera][0];
    // The list is refreshed before PRX_Job_SetWatermarks, so the job's copy reflects the refreshed
    // list.
    GFX_Text_UpdateTimestamp(watermarks);
    PRX_Job_SetWatermarks(job.get(), watermarks);  // LibPRX takes its own copy
    const bool stored = model.adjustInProcessing;
    // Without adjustInProcessing the stored values are not used, and the fixed values 0 and 10 go
    // in their place.
    job->brightness = stored ? slot.storedBrightness : 0;
    job->contrast = stored ? slot.storedContrast : 10;
    job->jpegSizePriority = slot.jpegPriority;
    job->jpegMaxSize = slot.jpegSize;
    job->whiteToTransparent = main && slot.whiteTransparent ? 1 : 0;
    return job;
}

// A still asked for from the stream: the camera busy with one, or gone.
const CodeMapping kStreamStillResults[] = {
    {DVX_OK, kOk}, {DVX_ERROR_BUSY, kCameraNotReady}, {DVX_ERROR_NO_DEVICE, kNoDevice}};

// Asks camera 0 for the still a capture waits for: the vendor's still
// (instruction 10), or, from a camera that cannot take it, one from the
// stream at the capture resolution.
PlugError AskForStill(CPlugin& plugin, CameraSlot& slot, StillKind stills)
{
    UTK_LOG log = plugin.Log();
    // Only camera 0's DVX handle is used.
    void* dvx = plugin.Libs().dvx[0];
    // The vendor instruction is tried only until it fails as unsupported; slot.stillFromStream
    // then sends every later capture on this slot straight to the stream.
    if (stills == StillKind::Vendor && !slot.stillFromStream) {
        const int32_t result =
            DVX_SendInstruct(dvx, vendor::kTakeStill, vendor::kTakeStillPacket, sizeof vendor::kTakeStillPacket);
        if (result == DVX_OK)
            return kOk;
        UTK_Log_Print(log, u"VELM_GrabImage, DVX_SendInstruct() error: %s", LibraryErrorText(DVX_GetErrorStr, result));
        // Any other instruction failure is kFailed, with no fallback to the stream.
        if (result != DVX_ERROR_NOT_SUPPORTED && result != DVX_ERROR_CONTROL_UNSUPPORTED)
            return kFailed;
        slot.stillFromStream = true;
        UTK_Log_Print(log, u"VELM_GrabImage, the camera takes no vendor still: its stills come from the stream");
    }
    UTK_Log_Print(log, u"VELM_GrabImage, still from the stream at %dx%d", slot.capture.width, slot.capture.height);
    // This is set before DVX_CaptureStill so the pipeline already expects the still when it
    // arrives, and it is cleared again when the request fails.
    slot.pipeline->ExpectStreamStill(true);
    const int32_t result = DVX_CaptureStill(dvx, slot.capture.width, slot.capture.height);
    if (result == DVX_OK)
        return kOk;
    slot.pipeline->ExpectStreamStill(false);
    UTK_Log_Print(log, u"VELM_GrabImage, DVX_CaptureStill() error: %s", LibraryErrorText(DVX_GetErrorStr, result));
    return Mapped(kStreamStillResults, result);
}

}  // namespace

// failureLine is a format with one %s, filled with LibPRX's error text. An empty second image goes
// as a null pointer with size 0.
PlugError RunCaptureJob(CPlugin& plugin, const prx_job& job, const std::vector<uint8_t>& image,
                        const std::vector<uint8_t>& second, const char16_t* failureLine)
{
    const int32_t result = PRX_Process(plugin.Libs().prx, &job, static_cast<uint32_t>(image.size()), image.data(),
                                       static_cast<uint32_t>(second.size()), second.empty() ? nullptr : second.data(),
                                       &OnProcessed, &plugin, 0);
    if (result == PRX_OK)
        return kOk;
    UTK_Log_Print(plugin.Log(), failureLine, LibraryErrorText(PRX_GetErrorStr, result));
    return Mapped(kProcessRequestResults, result);
}

namespace {

// Both captures: base64 says whether the image goes back as Base64 text.
PlugError Grab(CommandCall& call, bool base64)
{
    // A capture takes one of three paths: the latest preview frame when the camera has no stills,
    // the oldest stored still pair, or a fresh still request whose job the plugin keeps.
    GrabRequest request;
    RETURN_IF_ERROR(CheckGrab(call, base64, &request));
    PlugError error = kOk;
    CPlugin& plugin = call.Plugin();
    CameraSlot& slot = plugin.Slot(request.camera);
    const StillKind stillKind = plugin.StillsOf(request.camera);
    const bool stills = stillKind != StillKind::None;
    if (stills && slot.storedStills.empty()) {
        // When a still must be asked for, stillReady is taken from 1 to 0 atomically, so only one
        // request is outstanding; a second capture gets kCameraNotReady until the flag is 1 again.
        int32_t ready = 1;
        if (!plugin.Flags().stillReady.compare_exchange_strong(ready, 0))
            return kCameraNotReady;
    }
    std::unique_ptr<prx_job> job = FillJob(call, request);
    if (!job) {
        UTK_Log_Print(plugin.Log(), u"VELM_GrabImage, UTK_Alloc(%d) error: Out Of Memory",
                      static_cast<int>(sizeof(prx_job)));
        error = kOutOfMemory;
    } else if (!stills) {
        error = RunCaptureJob(plugin, *job, slot.lastFrame, {}, u"VELM_GrabImage, PRX_Process() error: %s");
    } else if (!slot.storedStills.empty()) {
        // Stored pairs are used oldest first: the front is moved out, then popped; large goes as
        // the image and small as the second one.
        const StillPair pair = std::move(slot.storedStills.front());
        slot.storedStills.pop_front();
        error = RunCaptureJob(plugin, *job, pair.large, pair.small, u"VELM_GrabImage, PRX_Process() error: %s");
    } else {
        error = AskForStill(plugin, slot, stillKind);
        // The job moves to the plugin only after the still was asked for; on failure the
        // unique_ptr frees it on return.
        if (error == kOk)
            plugin.AddPendingCapture(std::move(job));
    }
    // A failed capture that uses stills sets stillReady back to 1, so the next capture may ask
    // again.
    if (error != kOk && stills)
        plugin.Flags().stillReady = 1;
    return error;
}

}  // namespace

// The two captures differ only in the base64 flag handed to Grab.
PlugError Cmd_GrabImage(CommandCall& call)
{
    return Grab(call, false);
}
PlugError Cmd_GrabBase64(CommandCall& call)
{
    return Grab(call, true);
}

}  // namespace velm
