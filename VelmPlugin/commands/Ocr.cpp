// OCR commands: LibRDX runs each job in its worker process. The reply says
// whether the job started; its end arrives as event 307 from the callback
// below, which runs on LibRDX's thread and only builds and queues a packet.
#include <unistd.h>

#include <cmath>
#include <memory>
#include <string>

#include "commands/Checks.h"
#include "commands/Commands.h"
#include "common/LibIMK.h"
#include "common/LibRDX.h"
#include "common/LogSafe.h"
#include "common/UtkText.h"
#include "events/EventPackets.h"
#include "platform/CompletionQueue.h"
#include "platform/RuntimeDir.h"
#include "plugin/CPlugin.h"

namespace velm {
namespace {

// ID_OCR_Document and ID_OCR_Text always pass this language list; ID_OCR_DocumentEx takes its own
// from the call's "language" text.
constexpr char16_t kLanguage[] = u"ChinesePRC,English";
constexpr int32_t kDocumentPaperSize = 1;
// Fixed quality for ID_OCR_Document; ID_OCR_DocumentEx reads its own quality and holds it to
// 0..100.
constexpr int32_t kDocumentQuality = 80;
// LibRDX's PDF mode (image over a text layer) and PDF/A level (none).
constexpr int32_t kPdfImageOnText = 1;
constexpr int32_t kNoPdfa = 0;
// The most UTF-16 units a one-image job text may take.
constexpr size_t kJobTextUnits = 2048;
// The region ID_OCR_Text cuts out, in the private runtime folder.
constexpr char kRegionFile[] = "velm_ocr.jpg";
// JPEG quality of the cut-out region, which OCR_Text then reads from the runtime folder.
constexpr int32_t kRegionQuality = 80;

// Each table pairs a library code with the plugin's reply for Mapped. The document start adds the
// output-format code, and the one-image starts share kStartResults.
const CodeMapping kDocumentResults[] = {
    {OCR_OK, kOk}, {OCR_ERROR_OUT_OF_MEMORY, kOutOfMemory}, {OCR_ERROR_OUTPUT_FORMAT, kOcrOutputFormat}};
const CodeMapping kStartResults[] = {{OCR_OK, kOk}, {OCR_ERROR_OUT_OF_MEMORY, kOutOfMemory}};
// Used only in OnOcr, for the code that a finished job reports. This is why it names worker,
// image, language and export failures.
const CodeMapping kJobResults[] = {{OCR_OK, kOk},
                                   {OCR_ERROR_OUT_OF_MEMORY, kOutOfMemory},
                                   {OCR_ERROR_IMAGE_NOT_FOUND, kFileNotFound},
                                   {OCR_ERROR_WORKER_START, kOcrNotStarted},
                                   {OCR_ERROR_WORKER_LOST, kOcrWorkerLost},
                                   {OCR_ERROR_LANGUAGE, kOcrLanguage},
                                   {OCR_ERROR_NO_IMAGE, kOcrNoImage},
                                   {OCR_ERROR_EXPORT, kImageFailed}};
const CodeMapping kBase64Results[] = {{UTK_OK, kOk}, {UTK_ERROR_OUT_OF_MEMORY, kOutOfMemory}};
// An unsupported input format and an unsupported output format both become kBadFormat. A PDF save
// failure is answered as kOutOfMemory.
const CodeMapping kDecodeResults[] = {{IMK_OK, kOk},
                                      {IMK_ERROR_UNSUPPORTED_FORMAT, kBadFormat},
                                      {IMK_ERROR_UNSUPPORTED_OUTPUT, kBadFormat},
                                      {IMK_ERROR_OUT_OF_MEMORY, kOutOfMemory},
                                      {IMK_ERROR_PDF_SAVE, kOutOfMemory}};
const CodeMapping kEncodeResults[] = {{IMK_OK, kOk}, {IMK_ERROR_OUT_OF_MEMORY, kOutOfMemory}};

// The end of a job (LibRDX's thread): clear the flag, queue the result.
void OnOcr(int32_t error, int32_t stage, int32_t, int32_t type, const char16_t* result, void* user)
{
    // Only a call whose stage is 4 ends a job. Calls with any other stage return without touching
    // the flag or the queue.
    if (stage != 4)
        return;
    auto* plugin = static_cast<CPlugin*>(user);
    // The flag is cleared before the packet is allocated, so a failed allocation still lets the
    // next OCR command start.
    plugin->Flags().ocrRunning = 0;
    UTK_LOG log = plugin->Log();
    if (error != OCR_OK)
        UTK_Log_Print(log, u"OCR_CALLBACK, error: %d, %s", error, LibraryErrorText(OCR_GetErrorStr, error));
    auto* packet = static_cast<OcrPacket*>(UTK_Alloc(sizeof(OcrPacket)));
    if (packet == nullptr) {
        UTK_Log_Print(log, u"OCR_CALLBACK, UTK_Alloc(%d) error: Out Of Memory", static_cast<int>(sizeof(OcrPacket)));
        return;
    }
    packet->header.type = kEventOcr;
    // The library code is mapped here, on LibRDX's thread, so the queued packet already holds the
    // plugin's own error code.
    packet->error = Mapped(kJobResults, error);
    packet->jobType = type;
    // The result text is copied into a new string. If that copy fails, the packet is still posted,
    // with kOutOfMemory, so the end of the job still reaches the page.
    if (result != nullptr) {
        packet->result = UTK_SysAllocString(result);
        if (packet->result == nullptr) {
            UTK_Log_Print(log, u"SysAllocString() error: Out Of Memory");
            packet->error = kOutOfMemory;
        }
    }
    // Nothing here frees the packet after Post.
    plugin->Queue()->Post(&packet->header);
}

// Every OCR command runs this check first. Only one job may run at a time, and a second command is
// answered kBusy while the flag is set.
PlugError RequireNoOcrJob(CPlugin& plugin)
{
    RETURN_IF_ERROR(RequireInitialised(plugin));
    return plugin.Flags().ocrRunning != 0 ? kBusy : kOk;
}

// Starts a job through `start` (a LibRDX call giving its code). The flag is
// raised first, so that a job that ends at once cannot leave it set.
template <class Start>
int32_t StartJob(CPlugin& plugin, Start&& start)
{
    plugin.Flags().ocrRunning = 1;
    const int32_t result = start();
    // Dropping the flag on a failed start keeps the next command from being refused with kBusy.
    if (result != OCR_OK)
        plugin.Flags().ocrRunning = 0;
    return result;
}

// Builds a one-image JSON job by joining the prefix, the image and the closing text. For example,
// prefix {"images": [ {"file": " with image a.jpg gives {"images": [ {"file": "a.jpg"} ] }. A job
// of 2048 units or more is cut to 2047 units, so a 2100-unit job keeps its first 2047.
std::u16string OneImageJob(const char16_t* prefix, const std::u16string& image)
{
    std::u16string job = prefix + image + u"\"} ] }";
    if (job.size() >= kJobTextUnits)
        job.resize(kJobTextUnits - 1);
    return job;
}

// Shared by both document commands. The output file is the call's "file" text, read inside the
// lambda.
PlugError StartDocument(CommandCall& call, const std::u16string& job, const std::u16string& language, int32_t paper,
                        int32_t quality)
{
    CPlugin& plugin = call.Plugin();
    // Going through StartJob means the busy flag covers the whole document job.
    const int32_t result = StartJob(plugin, [&] {
        return OCR_Document(plugin.Libs().rdx, job.c_str(), language.c_str(), paper, quality, kPdfImageOnText, kNoPdfa,
                            call.Text("file").c_str(), &OnOcr, &plugin);
    });
    if (result != OCR_OK)
        UTK_Log_Print(plugin.Log(), u"VELM_OCR_Document, OCR_Document() error: %s",
                      LibraryErrorText(OCR_GetErrorStr, result));
    return Mapped(kDocumentResults, result);
}

// ID_OCR_Text: the region of the decoded image, written as JPEG at `path`.
PlugError WriteRegion(CommandCall& call, const std::string& path)
{
    CPlugin& plugin = call.Plugin();
    const std::string& text = call.Utf8("base64");
    void* bytes = nullptr;
    size_t size = 0;
    // The decoded buffer is given to `owned` before the result is checked, so UTK_Free releases it
    // on every return, failed decodes included.
    const int32_t decoded = UTK_DecBase64(text.c_str(), text.size(), &bytes, &size);
    std::unique_ptr<void, decltype(&UTK_Free)> owned(bytes, &UTK_Free);
    if (decoded != UTK_OK) {
        UTK_Log_Print(plugin.Log(), u"VELM_OCR_Text, UTK_DecBase64() error: %s",
                      LibraryErrorText(UTK_GetErrorStr, decoded));
        // A base64 code that the table does not list becomes kBase64Invalid instead of Mapped's
        // default.
        return Mapped(kBase64Results, decoded, kBase64Invalid);
    }
    void* imk = plugin.Libs().imk;
    int32_t format = 0, width = 0, height = 0, bits = 0, dpi = 0;
    void* dib = nullptr;
    int32_t result =
        IMK_STREAM_To_DIB(imk, bytes, static_cast<uint32_t>(size), &format, &width, &height, &bits, &dpi, &dib);
    // The DIB is owned the same way, so every later return frees it.
    std::unique_ptr<void, decltype(&UTK_Free)> image(dib, &UTK_Free);
    if (result != IMK_OK) {
        UTK_Log_Print(plugin.Log(), u"VELM_OCR_Text, IMK_STREAM_To_DIB() error: %s",
                      LibraryErrorText(IMK_GetErrorStr, result));
        return Mapped(kDecodeResults, result);
    }
    // The bounds are percentages of the decoded image. They are held as doubles so the division
    // keeps its fraction, and the casts then truncate. For example, left 10 and right 60 on an
    // 800-pixel width give x = 80 and regionWidth = 400.
    const double left = call.Int("left"), top = call.Int("top"), right = call.Int("right"), bottom = call.Int("bottom");
    const auto x = static_cast<int32_t>(left / 100 * width);
    const auto y = static_cast<int32_t>(top / 100 * height);
    const auto regionWidth = static_cast<int32_t>((right - left) / 100 * width);
    const auto regionHeight = static_cast<int32_t>((bottom - top) / 100 * height);
    void* clip = nullptr;
    result = IMK_DIB_CLIP(imk, IMK_LAYOUT_BGR, width, height, dib, x, y, regionWidth, regionHeight, &clip);
    std::unique_ptr<void, decltype(&UTK_Free)> region(clip, &UTK_Free);
    // A failed clip skips the write, and its code goes into the error branch below.
    if (result == IMK_OK) {
        // A new file, readable by this user only, that the encoder fills.
        unlink(path.c_str());
        // The descriptor is closed at once. Only the new file and its permissions remain, and the
        // encoder opens the file by name.
        const int fd = platform::CreatePrivateFile(path);
        if (fd >= 0)
            close(fd);
        // The encoder takes a UTF-16 path. The DPI read from the source image is written for both
        // axes.
        result = IMK_DIB_To_JPEG_EX(imk, IMK_LAYOUT_BGR, regionWidth, regionHeight, clip, Utf16Of(path).c_str(),
                                    kRegionQuality, dpi, dpi);
    }
    if (result != IMK_OK) {
        UTK_Log_Print(plugin.Log(), u"VELM_OCR_Text, IMK_DIB_To_JPEG_EX() error: %s",
                      LibraryErrorText(IMK_GetErrorStr, result));
        return Mapped(kEncodeResults, result);
    }
    return kOk;
}

}  // namespace

// A fixed-setting document job: one image from "image", the fixed language list, paper size and
// quality, written to "file".
PlugError Cmd_OCR_Document(CommandCall& call)
{
    RETURN_IF_ERROR(RequireNoOcrJob(call.Plugin()));
    RETURN_IF_ERROR(RequireTexts(call, {"image", "file"}));
    return StartDocument(call, OneImageJob(u"{\"images\": [ {\"file\": \"", call.Text("image")), kLanguage,
                         kDocumentPaperSize, kDocumentQuality);
}

// Paper mode and quality are range-checked before the texts are required. For example, psm 8
// answers kBadPaperMode. The job is the whole request text in UTF-16, and a conversion that yields
// nothing answers kTextConversion.
PlugError Cmd_OCR_DocumentEx(CommandCall& call)
{
    RETURN_IF_ERROR(RequireNoOcrJob(call.Plugin()));
    const int32_t paper = call.Int("psm", kDocumentPaperSize);
    RETURN_IF_ERROR(RequireRange(paper, 0, 7, kBadPaperMode));
    const int32_t quality = call.Int("quality");
    RETURN_IF_ERROR(RequireRange(quality, 0, 100, kBadQuality));
    RETURN_IF_ERROR(RequireTexts(call, {"language", "file"}));
    const std::u16string job = Utf16Of(call.RequestText());
    if (job.empty())
        return kTextConversion;
    return StartDocument(call, job, call.Text("language"), paper, quality);
}

// Each step must pass before the next: the busy check, the region as percentages up to 100, the
// base64 text, the private folder, then writing the region. Only after all of these does the job
// start.
PlugError Cmd_OCR_Text(CommandCall& call)
{
    CPlugin& plugin = call.Plugin();
    RETURN_IF_ERROR(RequireNoOcrJob(plugin));
    RETURN_IF_ERROR(
        RequireRegion(call.Int("left"), call.Int("top"), call.Int("right"), call.Int("bottom"), 100.0, kBadRegion));
    RETURN_IF_ERROR(RequireTexts(call, {"base64"}));
    std::string reason;
    // An empty folder means failure. The reason is logged through LogSafe.
    const std::string folder = platform::PrivateRuntimeDir(&reason);
    if (folder.empty()) {
        UTK_Log_Print(plugin.Log(), u"VELM_OCR_Text, PrivateRuntimeDir() error: %hs", LogSafe(reason).c_str());
        return kFailed;
    }
    // Each call writes the same file name. WriteRegion removes the old file before it writes the
    // new one.
    const std::string path = folder + "/" + kRegionFile;
    RETURN_IF_ERROR(WriteRegion(call, path));
    // The job names the region file that was just written, not anything the caller passed.
    const std::u16string job = OneImageJob(u"{ \"images\": [ {\"file\": \"", Utf16Of(path));
    const int32_t result =
        StartJob(plugin, [&] { return OCR_Text(plugin.Libs().rdx, job.c_str(), kLanguage, &OnOcr, &plugin); });
    if (result != OCR_OK)
        UTK_Log_Print(plugin.Log(), u"VELM_OCR_Text, OCR_Text() error: %s", LibraryErrorText(OCR_GetErrorStr, result));
    return Mapped(kStartResults, result);
}

// The image path goes to LibRDX as given. A type outside 0..3 answers kBadPaperworkType before any
// job starts.
PlugError Cmd_OCR_Paperwork(CommandCall& call)
{
    CPlugin& plugin = call.Plugin();
    RETURN_IF_ERROR(RequireNoOcrJob(plugin));
    RETURN_IF_ERROR(RequireTexts(call, {"image"}));
    const int32_t type = call.Int("type");
    RETURN_IF_ERROR(RequireRange(type, 0, 3, kBadPaperworkType));
    const int32_t result = StartJob(
        plugin, [&] { return OCR_Paperwork(plugin.Libs().rdx, call.Text("image").c_str(), type, &OnOcr, &plugin); });
    if (result != OCR_OK)
        UTK_Log_Print(plugin.Log(), u"VELM_OCR_Paperwork, OCR_Paperwork() error: %s",
                      LibraryErrorText(OCR_GetErrorStr, result));
    return Mapped(kStartResults, result);
}

}  // namespace velm
