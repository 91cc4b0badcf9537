// Face matching: LibFCX compares the face of every camera 1 preview frame
// with a reference face (an image file, or Base64 such as an ID card's
// photo). The reply says whether matching started; camera 1's pipeline
// then hands its frames to LibFCX (camera/CCamera.cpp), whose callback
// below only queues each result. The worker decides (events/FaceEvents.cpp)
// and ends matching with event 317.
#include <memory>
#include <string>
#include <vector>

#include "commands/Checks.h"
#include "commands/Commands.h"
#include "commands/FileReading.h"
#include "common/LibFCX.h"
#include "common/LibIMK.h"
#include "events/EventPackets.h"
#include "platform/CompletionQueue.h"
#include "plugin/CPlugin.h"

namespace velm {
namespace {

// These are the values "type" may take, and Cmd_CreateFaceMatch checks it against this pair;
// ReferenceJpeg treats any value other than kReferenceFile as Base64.
constexpr int32_t kReferenceFile = 1;
constexpr int32_t kReferenceBase64 = 2;

// ReadWholeFile's codes pass through unchanged; kFileTooLarge never arrives here, since
// ReferenceJpeg reads with maxSize 0.
const CodeMapping kFileResults[] = {
    {kOk, kOk}, {kFileNotFound, kFileNotFound}, {kFileEmpty, kFileEmpty}, {kOutOfMemory, kOutOfMemory}};
const CodeMapping kBase64Results[] = {{UTK_OK, kOk}, {UTK_ERROR_OUT_OF_MEMORY, kOutOfMemory}};
const CodeMapping kDecodeResults[] = {{IMK_OK, kOk}, {IMK_ERROR_OUT_OF_MEMORY, kOutOfMemory}};
const CodeMapping kStartupResults[] = {{FCX_OK, kOk}, {FCX_ERROR_OUT_OF_MEMORY, kOutOfMemory}};

// The reference JPEG: the file "jpeg" names, or "jpeg" decoded from Base64.
PlugError ReferenceJpeg(CommandCall& call, std::vector<uint8_t>* jpeg)
{
    // The same argument is either a path or Base64 text, as "type" says.
    const std::string& text = call.Utf8("jpeg");
    if (call.Int("type") == kReferenceFile) {
        FileReadFailure failure;
        const PlugError error = ReadWholeFile(text, 0, jpeg, &failure);
        if (error != kOk)
            UTK_Log_Print(call.Plugin().Log(), u"VELM_CreateFaceMatch, ReadFile() error: %d, step %d", failure.error,
                          static_cast<int>(failure.step));
        return Mapped(kFileResults, error, kFileNotFound);
    }
    void* bytes = nullptr;
    size_t size = 0;
    // owned takes the buffer at once, so it is freed both on the error return and after the copy
    // below; unique_ptr skips its deleter for a null pointer.
    const int32_t decoded = UTK_DecBase64(text.c_str(), text.size(), &bytes, &size);
    std::unique_ptr<void, decltype(&UTK_Free)> owned(bytes, &UTK_Free);
    if (decoded != UTK_OK) {
        UTK_Log_Print(call.Plugin().Log(), u"VELM_CreateFaceMatch, UTK_DecBase64() error: %s",
                      LibraryErrorText(UTK_GetErrorStr, decoded));
        return Mapped(kBase64Results, decoded, kBase64Invalid);
    }
    const auto* first = static_cast<const uint8_t*>(bytes);
    // The bytes are copied out because owned frees LibUTK's buffer when this function returns.
    jpeg->assign(first, first + size);
    return kOk;
}

// LibFCX's thread: queue the result for the worker.
void OnFace(int32_t error, int32_t kind, int32_t score, void* user)
{
    auto* match = static_cast<FaceMatch*>(user);
    // Every kind except FCX_KIND_REFERENCE is treated as a result for a preview frame.
    const bool detect = kind != FCX_KIND_REFERENCE;
    CPlugin& plugin = *match->plugin;
    // FCX_ERROR_NO_FACE on a frame result is not logged, though it is still queued; on the
    // reference result, and for every other error, a log line is written.
    if (error != FCX_OK && !(detect && error == FCX_ERROR_NO_FACE))
        UTK_Log_Print(plugin.Log(), u"FACE_CALLBACK, error: %d, %s", error, LibraryErrorText(FCX_GetErrorStr, error));
    // If this allocation fails, the result is dropped after logging, so the worker never sees it.
    auto* packet = static_cast<FacePacket*>(UTK_Alloc(sizeof(FacePacket)));
    if (packet == nullptr) {
        UTK_Log_Print(plugin.Log(), u"FACE_CALLBACK, UTK_Alloc(%d) error: Out Of Memory",
                      static_cast<int>(sizeof(FacePacket)));
        return;
    }
    packet->header.type = kEventFace;
    packet->match = match->number;
    packet->error = error;
    packet->detect = detect ? 1 : 0;
    packet->score = score;
    plugin.Queue()->Post(&packet->header);
}

}  // namespace

PlugError Cmd_CreateFaceMatch(CommandCall& call)
{
    CPlugin& plugin = call.Plugin();
    RETURN_IF_ERROR(RequireInitialised(plugin));
    const SharedFlags& flags = plugin.Flags();
    // Matching is refused while camera 1 records or while a matching already runs, so at most one
    // runs at a time.
    if (flags.recording[1].load() != 0 || flags.faceMode.load() != 0)
        return kBusy;
    if (!plugin.Slot(1).open)
        return kNotOpen;
    RETURN_IF_ERROR(RequireOneOf(call.Int("type"), {kReferenceFile, kReferenceBase64}, kBadFaceType));
    const int32_t threshold = call.Int("threshold");
    RETURN_IF_ERROR(RequireRange(threshold, 0, 100, kBadFaceThreshold));
    if (plugin.Slot(1).TakenFromList())
        return kNotSupported;

    std::vector<uint8_t> jpeg;
    RETURN_IF_ERROR(ReferenceJpeg(call, &jpeg));
    int32_t width = 0, height = 0;
    void* dib = nullptr;
    const int32_t decoded = IMK_JPEG_To_DIB(plugin.Libs().imk, jpeg.data(), static_cast<uint32_t>(jpeg.size()),
                                            IMK_LAYOUT_BGR, &width, &height, &dib);
    // image frees the decoded bitmap on every return, including the successful one after
    // FCX_Startup.
    std::unique_ptr<void, decltype(&UTK_Free)> image(dib, &UTK_Free);
    if (decoded != IMK_OK) {
        UTK_Log_Print(plugin.Log(), u"VELM_CreateFaceMatch, IMK_JPEG_To_DIB() error: %s",
                      LibraryErrorText(IMK_GetErrorStr, decoded));
        return Mapped(kDecodeResults, decoded, kJpegInvalid);
    }

    // match becomes OnFace's user pointer, giving the callback the plugin and the match number it
    // stamps on each packet.
    FaceMatch* match = plugin.NewFaceMatch(threshold);
    const int32_t result = FCX_Startup(plugin.Libs().fcx, FCX_TYPE_COMPARE, width, height,
                                       static_cast<const uint8_t*>(image.get()), &OnFace, match);
    if (result != FCX_OK) {
        UTK_Log_Print(plugin.Log(), u"VELM_CreateFaceMatch, FCX_Startup() error: %s",
                      LibraryErrorText(FCX_GetErrorStr, result));
        return Mapped(kStartupResults, result);
    }
    // This is set only after FCX_Startup succeeds. EndFaceMatching calls FCX_Cleanup only when the
    // flag is nonzero, so a failed start leads to no FCX_Cleanup call.
    plugin.Flags().faceMode = 1;
    return kOk;
}

void EndFaceMatching(CPlugin& plugin)
{
    // exchange clears the flag and reads its old value in one step, so of two callers only one
    // reaches FCX_Cleanup, and a repeated call does nothing.
    if (plugin.Flags().faceMode.exchange(0) == 0)
        return;
    // Waits for a frame the pipeline is handing over and for the worker's
    // last result; no result comes after it.
    FCX_Cleanup(plugin.Libs().fcx);
}

PlugError Cmd_DeleteFaceMatch(CommandCall& call)
{
    CPlugin& plugin = call.Plugin();
    RETURN_IF_ERROR(RequireInitialised(plugin));
    // This is checked here because EndFaceMatching returns silently when nothing runs; the page
    // gets kNotOpen instead.
    if (plugin.Flags().faceMode.load() == 0)
        return kNotOpen;
    EndFaceMatching(plugin);
    return kOk;
}

}  // namespace velm
