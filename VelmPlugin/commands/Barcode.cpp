// Barcode commands: LibBCX reads an image the page sends (Base64) or names
// (a file) in its worker process. The reply says whether the reading
// started; its end arrives as event 326 from the callback below, which runs
// on LibBCX's thread and only builds and queues a packet.
#include <memory>
#include <string>
#include <vector>

#include "commands/Checks.h"
#include "commands/Commands.h"
#include "commands/FileReading.h"
#include "common/LibBCX.h"
#include "common/LogSafe.h"
#include "common/UtkText.h"
#include "events/EventPackets.h"
#include "platform/CompletionQueue.h"
#include "plugin/CPlugin.h"

namespace velm {
namespace {

// The pipe through which LibBCX reaches its worker process; BCX_Startup is given it on every
// start.
constexpr char16_t kPipeName[] = u"\\\\.\\pipe\\VELM_BRP_PIPE_NAME_37542668-05CC-4F2B-A45C-E2FE00FAF7A5";
// The worker's log file, joined to the configured log folder each time a reading starts.
constexpr char kWorkerLog[] = "VELMBRP1.log";
// Values of the page's "flag": the content is Base64 text (1) or a file path (2). RequireOneOf
// turns any other value into kBadBarcodeFlag.
constexpr int32_t kFromBase64 = 1;
constexpr int32_t kFromFile = 2;
// The largest image file read for a barcode reading (LibBCX's own bound).
constexpr int64_t kMaxImageFile = 64 * 1024 * 1024;

// Results of LibUTK's Base64 decoding, turned into the plugin's errors; only UTK_OK becomes kOk.
const CodeMapping kBase64Results[] = {{UTK_OK, kOk},
                                      {UTK_ERROR_OUT_OF_MEMORY, kOutOfMemory},
                                      {UTK_ERROR_FILE_OPEN, kOutOfMemory},
                                      {UTK_ERROR_INVALID_URL, kOutOfMemory}};
// Results of BCX_Recognition, which Cmd_BCR_Start returns when the reading cannot start.
const CodeMapping kRecognitionResults[] = {{BCX_OK, kOk},
                                           {BCX_ERROR_OUT_OF_MEMORY, kOutOfMemory},
                                           {BCX_ERROR_WORKER_START, kBarcodeNotStarted},
                                           {BCX_ERROR_INVALID_REGION, kBadRegion}};
// Results the callback reports in event 326, once the reading has ended.
const CodeMapping kReadingResults[] = {{BCX_OK, kOk},
                                       {BCX_ERROR_OUT_OF_MEMORY, kOutOfMemory},
                                       {BCX_ERROR_IMAGE_DECODE, kJpegInvalid},
                                       {BCX_ERROR_WORKER_LOST, kBarcodeWorkerLost}};
// ReadWholeFile already returns the plugin's errors, so these four pass through unchanged.
const CodeMapping kFileResults[] = {
    {kOk, kOk}, {kFileNotFound, kFileNotFound}, {kFileEmpty, kFileEmpty}, {kOutOfMemory, kOutOfMemory}};

// The image of flag 1: the Base64 text decoded.
PlugError DecodeContent(CommandCall& call, std::vector<uint8_t>* image)
{
    const std::string& text = call.Utf8("content");
    void* bytes = nullptr;
    size_t size = 0;
    const int32_t decoded = UTK_DecBase64(text.c_str(), text.size(), &bytes, &size);
    // The decoded buffer is freed on every return from this function, so the image has to be
    // copied out before that happens.
    std::unique_ptr<void, decltype(&UTK_Free)> owned(bytes, &UTK_Free);
    if (decoded != UTK_OK) {
        UTK_Log_Print(call.Plugin().Log(), u"VELM_BCR_Start, UTK_DecBase64() error: %s",
                      LibraryErrorText(UTK_GetErrorStr, decoded));
        return Mapped(kBase64Results, decoded);
    }
    // Text that decodes to zero bytes is refused here, before the worker is ever started.
    if (size == 0)
        return kBase64Empty;
    const auto* first = static_cast<const uint8_t*>(bytes);
    image->assign(first, first + size);
    return kOk;
}

// The image of flag 2: the whole file the page names.
PlugError ReadContentFile(CommandCall& call, std::vector<uint8_t>* image)
{
    FileReadFailure failure;
    // The file is read whole, up to kMaxImageFile bytes. failure.error and failure.step record
    // which call failed, and are used only in the log line.
    const PlugError error = ReadWholeFile(call.Utf8("content"), kMaxImageFile, image, &failure);
    if (error != kOk)
        UTK_Log_Print(call.Plugin().Log(), u"VELM_BCR_Start, ReadFile(%hs) error: %d, step %d",
                      LogSafe(call.Utf8("content")).c_str(), failure.error, static_cast<int>(failure.step));
    return Mapped(kFileResults, error);
}

// The callback (LibBCX's reading thread): log the codes, queue the first.
void OnBarcodeRead(int32_t error, int32_t count, const bcx_result* results, void* user)
{
    // user is the BarcodeReading that Cmd_BCR_Start handed to BCX_Recognition. Only its number and
    // its plugin are read here.
    const auto* reading = static_cast<const BarcodeReading*>(user);
    UTK_LOG log = reading->plugin->Log();
    if (error != BCX_OK)
        UTK_Log_Print(log, u"BCR_CALLBACK, error: %d, %s", error, LibraryErrorText(BCX_GetErrorStr, error));
    else
        for (int32_t i = 0; i < count; ++i)
            UTK_Log_Print(log, u"BCR_CALLBACK, index: %d, type: %d, text: %s", i + 1, results[i].type,
                          LogSafe(results[i].text).c_str());
    // If this allocation fails, nothing is posted, and no event 326 arrives for this reading.
    auto* packet = static_cast<BarcodePacket*>(UTK_Alloc(sizeof(BarcodePacket)));
    if (packet == nullptr) {
        UTK_Log_Print(log, u"BCR_CALLBACK, UTK_Alloc(%d) error: Out Of Memory",
                      static_cast<int>(sizeof(BarcodePacket)));
        return;
    }
    packet->header.type = kEventBarcode;
    // The reading number tells which started reading this event ends.
    packet->reading = reading->number;
    packet->error = Mapped(kReadingResults, error);
    // Only the first code found goes into the event; the others appear only in the log. An error,
    // or zero codes, leaves the type and text unset.
    if (error == BCX_OK && count > 0) {
        packet->barcodeType = results[0].type;
        packet->text = UTK_SysAllocString(results[0].text);
        if (packet->text == nullptr) {
            UTK_Log_Print(log, u"SysAllocString() error: Out Of Memory");
            // The reading still ends with an event, which is then marked as out of memory.
            packet->error = kOutOfMemory;
        }
    }
    reading->plugin->Queue()->Post(&packet->header);
}

}  // namespace

void StopBarcodeReading(CPlugin& plugin)
{
    // The flag is cleared before cleanup, so a new start is accepted as soon as this returns.
    plugin.Flags().barcodeRunning = 0;
    BCX_Cleanup(plugin.Libs().bcx);
}

PlugError Cmd_BCR_Start(CommandCall& call)
{
    CPlugin& plugin = call.Plugin();
    RETURN_IF_ERROR(RequireInitialised(plugin));
    // Only one reading runs at a time: the flag stays set from a successful start until
    // StopBarcodeReading.
    if (plugin.Flags().barcodeRunning != 0)
        return kBusy;
    const int32_t flag = call.Int("flag");
    RETURN_IF_ERROR(RequireOneOf(flag, {kFromBase64, kFromFile}, kBadBarcodeFlag));
    RETURN_IF_ERROR(RequireTexts(call, {"content"}));

    std::vector<uint8_t> image;
    // The image is built before the worker starts, so content that is bad or missing never starts
    // LibBCX.
    RETURN_IF_ERROR(flag == kFromBase64 ? DecodeContent(call, &image) : ReadContentFile(call, &image));

    void* bcx = plugin.Libs().bcx;
    const std::u16string logFile = Utf16Of(plugin.Config().logFolder + "/" + kWorkerLog);
    // The worker is started anew for each reading. It is cleaned up by the stop command, or right
    // below if recognition fails.
    int32_t result = BCX_Startup(bcx, kPipeName, plugin.Log(), logFile.c_str());
    if (result != BCX_OK) {
        UTK_Log_Print(plugin.Log(), u"VELM_BCR_Start, BCX_Startup() error: %s",
                      LibraryErrorText(BCX_GetErrorStr, result));
        return kFailed;
    }
    // The reading object must exist before BCX_Recognition, because its pointer is the callback's
    // user data.
    BarcodeReading* reading = plugin.NewBarcodeReading();
    result = BCX_Recognition(bcx, call.Int("freq"), call.Real("left"), call.Real("top"), call.Real("right"),
                             call.Real("bottom"), static_cast<uint32_t>(image.size()), image.data(), &OnBarcodeRead,
                             reading);
    if (result != BCX_OK) {
        UTK_Log_Print(plugin.Log(), u"VELM_BCR_Start, BCX_Recognition() error: %s",
                      LibraryErrorText(BCX_GetErrorStr, result));
        // Undoes the startup, so the next start begins with the worker cleaned up.
        BCX_Cleanup(bcx);
        return Mapped(kRecognitionResults, result);
    }
    // Set only once recognition has started; every earlier failure leaves the flag at 0.
    plugin.Flags().barcodeRunning = 1;
    return kOk;
}

PlugError Cmd_BCR_Stop(CommandCall& call)
{
    CPlugin& plugin = call.Plugin();
    RETURN_IF_ERROR(RequireInitialised(plugin));
    // Stopping when no reading runs answers kBarcodeNotRunning instead of succeeding.
    if (plugin.Flags().barcodeRunning == 0)
        return kBarcodeNotRunning;
    StopBarcodeReading(plugin);
    return kOk;
}

}  // namespace velm
