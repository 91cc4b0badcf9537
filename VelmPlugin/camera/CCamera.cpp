/*
 * Runs one camera's preview pipeline across three worker threads plus the camera library's
 * callback threads. OnFrame copies a JPEG into frames_ only while frameSlot_ is 1; the frame
 * thread decodes it, feeds recording, turn, face and edge detection, builds the Base64 preview and
 * posts one packet to the main queue, then reopens the slot. The edge thread serves at most one
 * outstanding copy of a frame at a time, and the watch thread polls the still deadline and device
 * status. Still callbacks pair a large image with its small companion in heldLarge_. Start must
 * precede the callbacks, and Stop drains both queues after joining every thread.
 */
#include "camera/CCamera.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "camera/VendorInstructions.h"
#include "common/LibDVX.h"
#include "common/LibFCX.h"
#include "common/LibIMK.h"
#include "common/LibGFX.h"
#include "common/LibPRX.h"
#include "common/LibREC.h"
#include "events/EventPackets.h"
#include "platform/Clock.h"
#include "platform/Wait.h"

namespace velm {
namespace {

// Period of the watch thread's wait, so the deadline and unplug checks happen at most every 500
// ms.
constexpr uint32_t kWatchPeriodMs = 500;
// Minimum gap between two edge requests, measured on the monotonic clock in RequestEdges.
constexpr uint64_t kEdgeDetectPeriodMs = 500;
// JPEG quality and DPI given to the preview encoder.
constexpr int32_t kPreviewQuality = 70;
constexpr int32_t kPreviewDpi = 96;

// Lets unique_ptr release UTK_Alloc'd blocks with UTK_Free, so every early return in BuildPreview
// frees the intermediate images.
struct UtkDeleter {
    void operator()(void* block) const { UTK_Free(block); }
};
using UtkBytes = std::unique_ptr<uint8_t, UtkDeleter>;

// Bytes per row of a 24-bit DIB, rounded up to a multiple of 4: width 640 gives 1920, width 641
// gives 1923 rounded to 1924.
int32_t Stride(int32_t width)
{
    return (width * 3 + 3) & ~3;
}

// Paints the outer quarters of every row black: the page sees the A4 area only.
void MaskOuterQuarters(uint8_t* dib, int32_t width, int32_t height)
{
    const int32_t stride = Stride(width);
    // Left band covers pixels [0, width/4) and right band [3*width/4, width); at width 642 that is
    // 160 pixels left and 161 right, because both bounds round down.
    const int32_t quarter = width / 4;
    const int32_t right = 3 * width / 4;
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = dib + static_cast<size_t>(stride) * y;
        std::memset(row, 0, static_cast<size_t>(quarter) * 3);
        std::memset(row + static_cast<size_t>(right) * 3, 0, static_cast<size_t>(width - right) * 3);
    }
}

// A packet of this camera's pipeline, marked with the camera and its open.
template <class Packet>
Packet* NewPacket(int32_t type, const CameraContext& context)
{
    // UTK_Alloc failure yields null; every caller checks for it and gives up on that packet.
    auto* packet = static_cast<Packet*>(UTK_Alloc(sizeof(Packet)));
    if (packet != nullptr) {
        packet->header.type = type;
        // Stamps the context's index and generation into the packet header fields.
        packet->camera = context.index;
        packet->generation = context.generation;
    }
    return packet;
}

}  // namespace

// A frame on its way through the pipeline.
struct CCamera::FrameRecord {
    int32_t width;
    int32_t height;
    // Byte count of jpeg.
    uint32_t length;
    // Owned by the frame thread until ProcessFrame frees it or hands it to the preview packet.
    uint8_t* jpeg;  // UTK_Alloc
};

// A frame for the edge-detection thread.
struct EdgeRequest {
    // The processType read at request time, which picks the detector in DetectEdges.
    int32_t type;
    int32_t width;
    int32_t height;
    // A copy of a Stride(width)*height DIB, freed by DetectEdges or by Stop's drain.
    uint8_t* pixels;  // UTK_Alloc
};

CCamera::~CCamera()
{
    // Joins all threads and frees queued work before the members go away.
    Stop();
}

PlugError CCamera::Start(const PipelineSettings& settings)
{
    // A second Start while running keeps the first settings and threads.
    if (Running())
        return kOk;
    settings_ = settings;
    // Every per-run flag is reset before any thread starts, so the threads never see a previous
    // run's state.
    frameSlot_ = 1;
    edgeReady_ = 1;
    lastEdgeRequestMs_ = 0;
    stopWatch_.Reset();
    streamStill_ = 0;
    stillDeadline_ = 0;
    lastRecordedSecond_ = 0;
    lastRecordedSize_ = 0;
    recordingEnded_ = 0;
    running_ = 1;
    // Threads start in order watch, frame, edge; the first failure stops the chain, and Stop then
    // joins whichever ones did start.
    int error = watchThread_.Start([this] { WatchLoop(); });
    if (error == 0)
        error = frameThread_.Start([this] { FrameLoop(); });
    if (error == 0)
        error = edgeThread_.Start([this] { EdgeLoop(); });
    if (error != 0) {
        UTK_Log_Print(context_.log, u"Startup, CreateThread() error: %d", error);
        Stop();
        return kWorkerNotStarted;
    }
    return kOk;
}

void CCamera::Stop()
{
    // Returns early only when already stopped and no thread is joinable, so Stop after a partial
    // Start still joins the threads that started.
    if (running_.exchange(0) == 0 && !watchThread_.Joinable() && !frameThread_.Joinable() && !edgeThread_.Joinable())
        return;
    // The watch thread wakes from its timed wait as soon as the event is set.
    stopWatch_.Set();
    watchThread_.Join();
    // A null item is the loop's exit sentinel. The frame thread is joined before the edge
    // sentinel, because its RequestEdges may still post edge requests.
    frames_.Post(nullptr);
    frameThread_.Join();
    edgeRequests_.Post(nullptr);
    edgeThread_.Join();
    // Whatever was still queued is dropped.
    void* left = nullptr;
    // Zero timeout: take only what is already queued, including items posted behind the sentinels.
    while (frames_.Get(&left, 0))
        if (auto* frame = static_cast<FrameRecord*>(left)) {
            UTK_Free(frame->jpeg);
            UTK_Free(frame);
        }
    while (edgeRequests_.Get(&left, 0))
        if (auto* request = static_cast<EdgeRequest*>(left)) {
            UTK_Free(request->pixels);
            UTK_Free(request);
        }
    heldLarge_.clear();
}

void CCamera::OnFrame(void* instance, int32_t width, int32_t height, int32_t format, const uint8_t* jpeg,
                      uint32_t length, void* user)
{
    auto* self = static_cast<CCamera*>(user);
    // Frames arriving before Start or after Stop are ignored.
    if (self == nullptr || jpeg == nullptr || length == 0 || !self->Running())
        return;
    int32_t free = 1;
    // Claims the single slot (1 to 0); FrameLoop sets it back to 1 after ProcessFrame, so frames
    // arriving meanwhile are dropped instead of queued.
    if (!self->frameSlot_.compare_exchange_strong(free, 0))
        return;  // one frame in the pipeline at a time
    auto* frame = static_cast<FrameRecord*>(UTK_Alloc(sizeof(FrameRecord)));
    auto* copy = static_cast<uint8_t*>(UTK_Alloc(length));
    if (frame == nullptr || copy == nullptr) {
        UTK_Free(frame);
        UTK_Free(copy);
        // Allocation failure gives the slot back so the next frame can still enter.
        self->frameSlot_ = 1;
        return;
    }
    // The frame thread works on its own copy of the JPEG.
    std::memcpy(copy, jpeg, length);
    *frame = FrameRecord{width, height, length, copy};
    self->frames_.Post(frame);
}

bool CCamera::NeedsFullFrame() const
{
    // Full resolution is needed whenever the decoded frame feeds something other than the preview:
    // a recording of this camera, camera 0's turn or edge detection (process types 2 and 7), or
    // camera 1's face mode.
    const SharedFlags& flags = *context_.flags;
    if (flags.recording[context_.index].load() != 0)
        return true;
    if (context_.index == 0) {
        const int32_t type = flags.processType.load();
        return flags.turnDetect.load() != 0 || type == 2 || type == 7;
    }
    return flags.faceMode.load() != 0;
}

bool CCamera::DecodeFrame(void* imk, const PipelineSettings& settings, const uint8_t* jpeg, uint32_t length,
                          bool fullDecode, Image* image, UTK_LOG log)
{
    // A trimmed frame loses 4 % of each side before scaling; decode enough for that.
    const int32_t wantWidth = settings.borderTrim ? settings.preview.width * 100 / 96 + 1 : settings.preview.width;
    // For a 640x480 preview this asks for 667x501, which the trim then takes back to exactly
    // 640x480 (667*96/100 = 640, 501*96/100 = 480).
    const int32_t wantHeight = settings.borderTrim ? settings.preview.height * 100 / 96 + 1 : settings.preview.height;
    void* decoded = nullptr;
    const int32_t result = fullDecode ? IMK_JPEG_To_DIB(imk, jpeg, length, 24, &image->width, &image->height, &decoded)
                                      : IMK_JPEG_To_DIB_Scaled(imk, jpeg, length, 24, wantWidth, wantHeight,
                                                               &image->width, &image->height, &decoded);
    // Ownership is taken even on failure, so any buffer the decoder returned is freed with the
    // Image.
    image->pixels.reset(static_cast<uint8_t*>(decoded));
    if (result != 0) {
        UTK_Log_Print(log, u"aec_proc, IMK_JPEG_To_DIB() error: %s", IMK_GetErrorStr(result));
        return false;
    }
    return true;
}

bool CCamera::BuildPreview(void* imk, int camera, const PipelineSettings& settings, bool a4Wide, const uint8_t* jpeg,
                           uint32_t length, bool fullDecode, Preview* preview, UTK_LOG log)
{
    Image image;
    // Decodes into a local Image that is freed when this returns.
    return DecodeFrame(imk, settings, jpeg, length, fullDecode, &image, log) &&
           BuildPreview(imk, camera, settings, a4Wide, image, preview, log);
}

bool CCamera::BuildPreview(void* imk, int camera, const PipelineSettings& settings, bool a4Wide, const Image& decoded,
                           Preview* preview, UTK_LOG log)
{
    int32_t width = decoded.width;
    int32_t height = decoded.height;
    // The steps make new images; the decoded frame stays as it came for the detectors.
    UtkBytes image;
    const uint8_t* current = decoded.pixels.get();
    int32_t result = 0;
    if (settings.borderTrim) {
        void* clipped = nullptr;
        // Clips from 2 % of width and height in, keeping 96 % of each, so the frame is centred;
        // the width and height below are recomputed with the same integer division.
        result = IMK_DIB_CLIP(imk, 24, width, height, current, width * 2 / 100, height * 2 / 100, width * 96 / 100,
                              height * 96 / 100, &clipped);
        if (result != 0) {
            UTK_Log_Print(log, u"aec_proc, IMK_DIB_CLIP() error: %s", IMK_GetErrorStr(result));
            return false;
        }
        image.reset(static_cast<uint8_t*>(clipped));
        current = image.get();
        width = width * 96 / 100;
        height = height * 96 / 100;
    }

    const Size size = settings.preview;
    // The untrimmed path always scales, even at the same size, because image is still empty; this
    // gives the mask and encoder a buffer of their own and leaves the decoded frame untouched.
    if (width != size.width || height != size.height || !image) {
        void* scaled = nullptr;
        result = IMK_RGB_SCALE(imk, width, height, current, size.width, size.height, &scaled, 1);
        if (result != 0) {
            UTK_Log_Print(log, u"aec_proc, IMK_RGB_SCALE() error: %s", IMK_GetErrorStr(result));
            return false;
        }
        image.reset(static_cast<uint8_t*>(scaled));
    }
    // Only camera 0 masks, and only when the a4Wide flag is set; the mask works on the final
    // preview size.
    if (camera == 0 && a4Wide)
        MaskOuterQuarters(image.get(), size.width, size.height);

    void* encoded = nullptr;
    uint32_t encodedLength = 0;
    result = IMK_DIB_To_JPEG(imk, 24, size.width, size.height, image.get(), kPreviewQuality, kPreviewDpi, kPreviewDpi,
                             &encoded, &encodedLength);
    if (result != 0) {
        UTK_Log_Print(log, u"aec_proc, IMK_DIB_To_JPEG() error: %s", IMK_GetErrorStr(result));
        return false;
    }
    UtkBytes previewJpeg(static_cast<uint8_t*>(encoded));
    char* text = nullptr;
    size_t textLength = 0;
    // UTK_EncBase64 allocates text; it is copied into the vector and freed straight away.
    result = UTK_EncBase64(previewJpeg.get(), encodedLength, &text, &textLength);
    if (result != 0) {
        UTK_Log_Print(log, u"aec_proc, UTK_EncBase64() error: %s", UTK_GetErrorStr(result));
        return false;
    }
    preview->base64.assign(text, text + textLength);
    UTK_Free(text);
    preview->size = size;
    return true;
}

void CCamera::RequestEdges(const Image& image)
{
    const int32_t type = context_.flags->processType.load();
    const uint64_t now = platform::MonotonicMs();
    // Requests go out only for process types 2 and 7, only when the edge thread has finished the
    // previous one, and at most every 500 ms; at now 1200 with a last request at 900 the gap is
    // 300 and the frame is skipped.
    if ((type != 2 && type != 7) || edgeReady_.load() == 0 || now - lastEdgeRequestMs_ < kEdgeDetectPeriodMs)
        return;
    // Same row padding as the decoder's 24-bit DIB, so the whole padded buffer is copied.
    const size_t bytes = static_cast<size_t>(Stride(image.width)) * image.height;
    auto* request = static_cast<EdgeRequest*>(UTK_Alloc(sizeof(EdgeRequest)));
    auto* pixels = static_cast<uint8_t*>(UTK_Alloc(bytes));
    if (request == nullptr || pixels == nullptr) {
        UTK_Free(request);
        UTK_Free(pixels);
        return;
    }
    std::memcpy(pixels, image.pixels.get(), bytes);
    *request = EdgeRequest{type, image.width, image.height, pixels};
    lastEdgeRequestMs_ = now;
    // Cleared before posting; EdgeLoop sets it back after DetectEdges, so at most one request is
    // outstanding.
    edgeReady_ = 0;
    edgeRequests_.Post(request);
}

void CCamera::ProcessFrame(FrameRecord* frame)
{
    Image image;
    auto* packet = NewPacket<PreviewFramePacket>(kEventPreviewFrame, context_);
    // A frame that does not decode goes no further: the last good frame
    // stays the one captures start from.
    if (packet == nullptr ||
        !DecodeFrame(context_.imk, settings_, frame->jpeg, frame->length, NeedsFullFrame(), &image, context_.log)) {
        UTK_Free(packet);
        UTK_Free(frame->jpeg);
        return;
    }
    packet->width = frame->width;
    packet->height = frame->height;
    packet->length = frame->length;
    // From here the JPEG belongs to the packet; FrameLoop frees only the record itself.
    packet->jpeg = frame->jpeg;  // the worker keeps it as the camera's last frame
    if (context_.flags->recording[context_.index].load() != 0)
        RecordFrame(image);

    Preview preview;
    const bool a4Wide = context_.flags->a4Wide.load() != 0;
    // The packet is posted whether or not the preview was built; the detectors run only after a
    // successful preview.
    if (BuildPreview(context_.imk, context_.index, settings_, a4Wide, image, &preview, context_.log)) {
        // Allocation failure leaves the packet without a Base64 preview but still posts the raw
        // frame.
        packet->base64 = static_cast<char*>(UTK_Alloc(preview.base64.size() + 1));
        if (packet->base64 != nullptr) {
            std::memcpy(packet->base64, preview.base64.data(), preview.base64.size());
            packet->base64Length = static_cast<uint32_t>(preview.base64.size());
            packet->previewWidth = preview.size.width;
            packet->previewHeight = preview.size.height;
            packet->previewBuilt = 1;
        }
        if (context_.index == 0) {
            if (context_.flags->turnDetect.load() != 0 &&
                PRX_TurnDetect(context_.prx, image.width, image.height, image.pixels.get()) == 0)
                packet->turned = 1;
            RequestEdges(image);
        }
        if (context_.index == 1 && context_.flags->faceMode.load() != 0)
            MatchFace(image, packet->facePoints);
    }
    context_.mainQueue->Post(packet);
}

void CCamera::MatchFace(const Image& image, double points[8])
{
    fcx_rect face{};
    // points stays as the caller left it unless a face is found.
    const int32_t found =
        FCX_Landmark(context_.fcx, image.width, image.height, image.pixels.get(), &face, nullptr);
    if (found == FCX_OK) {
        // Corners are normalised to 0..1 and written clockwise from top-left as x,y pairs:
        // left-top, right-top, right-bottom, left-bottom.
        const double left = static_cast<double>(face.left) / image.width;
        const double top = static_cast<double>(face.top) / image.height;
        const double right = static_cast<double>(face.right) / image.width;
        const double bottom = static_cast<double>(face.bottom) / image.height;
        const double corners[8] = {left, top, right, top, right, bottom, left, bottom};
        std::copy(corners, corners + 8, points);
    }
    // Detection runs whether or not landmarks were found; only its failure is logged.
    const int32_t result = FCX_Detect(context_.fcx, image.width, image.height, image.pixels.get());
    if (result != FCX_OK)
        UTK_Log_Print(context_.log, u"aec_proc, FCX_Detect() error: %s", FCX_GetErrorStr(result));
}

// Every decoded frame of a recording, with the recording watermarks stamped now.
void CCamera::RecordFrame(const Image& image)
{
    if (context_.recordMarks != nullptr)
        GFX_Text_UpdateTimestamp(context_.recordMarks);
    const int32_t result = REC_X264Encode(context_.rec, context_.recordMarks, 0, 100, 0, image.width, image.height,
                                          image.width, image.height, image.pixels.get());
    if (result != REC_OK)
        RecordFailed(u"aec_proc, REC_X264Encode() error: %s", result);
}

void CCamera::RecordFailed(const char16_t* format, int32_t result)
{
    // Any other error is only logged, every time, and recording continues.
    if (result != REC_ERROR_DISK_FULL) {
        UTK_Log_Print(context_.log, format, REC_GetErrorStr(result));
        return;
    }
    // The recorder ended the recording and finished its file: the worker
    // ends it here too, and tells the page.
    if (recordingEnded_.exchange(1) != 0)
        return;
    UTK_Log_Print(context_.log, format, REC_GetErrorStr(result));
    auto* packet = NewPacket<RecordProgressPacket>(kEventRecordProgress, context_);
    if (packet == nullptr) {
        UTK_Log_Print(context_.log, u"REC_CALLBACK, UTK_Alloc(%d) error: Out Of Memory",
                      static_cast<int>(sizeof(RecordProgressPacket)));
        return;
    }
    // Reports the last progress the recorder gave, so the page sees how far the recording got.
    packet->seconds = lastRecordedSecond_.load();
    packet->size = lastRecordedSize_.load();
    packet->error = kFileWriteFailed;
    context_.mainQueue->Post(packet);
}

void CCamera::OnAudio(void* instance, const uint8_t* pcm, uint32_t length, void* user)
{
    auto* self = static_cast<CCamera*>(user);
    // Sound arrives only while this camera's recording flag is set.
    if (self == nullptr || self->context_.flags->recording[self->context_.index].load() == 0)
        return;
    const int32_t result = REC_FAACEncode(self->context_.rec, pcm, length);
    if (result != REC_OK)
        self->RecordFailed(u"audio_callback, REC_FAACEncode() error: %s", result);
}

void CCamera::OnRecordProgress(uint32_t timeLow, uint32_t timeHigh, uint64_t size, uint32_t, void* user)
{
    auto* self = static_cast<CCamera*>(user);
    // The time comes as milliseconds split into two 32-bit halves: high 0 and low 61500 give 61
    // seconds.
    const uint64_t seconds = ((static_cast<uint64_t>(timeHigh) << 32) | timeLow) / 1000;
    if (self == nullptr)
        return;
    // Size is stored on every call so RecordFailed reports the latest, even within a second.
    self->lastRecordedSize_ = size;
    // Posts only when the whole second changes; repeated calls within one second send nothing.
    if (self->lastRecordedSecond_.exchange(seconds) == seconds)
        return;
    auto* packet = NewPacket<RecordProgressPacket>(kEventRecordProgress, self->context_);
    if (packet == nullptr) {
        UTK_Log_Print(self->context_.log, u"REC_CALLBACK, UTK_Alloc(%d) error: Out Of Memory",
                      static_cast<int>(sizeof(RecordProgressPacket)));
        return;
    }
    packet->seconds = seconds;
    packet->size = size;
    self->context_.mainQueue->Post(packet);
}

void CCamera::FrameLoop()
{
    for (;;) {
        void* item = nullptr;
        // Blocks until an item or the null sentinel from Stop.
        frames_.Get(&item);
        if (item == nullptr)
            break;
        auto* frame = static_cast<FrameRecord*>(item);
        ProcessFrame(frame);
        UTK_Free(frame);
        // Reopens the slot only after the whole frame is done, which is what limits the pipeline
        // to one frame.
        frameSlot_ = 1;
    }
}

void CCamera::EdgeLoop()
{
    for (;;) {
        void* item = nullptr;
        edgeRequests_.Get(&item);
        if (item == nullptr)
            break;
        DetectEdges(static_cast<EdgeRequest*>(item));
        // Set after each request, whether or not anything was found, so RequestEdges may send the
        // next.
        edgeReady_ = 1;
    }
}

void CCamera::DetectEdges(EdgeRequest* request)
{
    // Type 2 returns one quadrilateral of 8 coordinates; the other type returns count regions in
    // an 80-value array, posted only when count is positive.
    if (request->type == 2) {
        double corners[8] = {};
        if (PRX_EdgeDetect(context_.prx, request->width, request->height, request->pixels, corners) == 0) {
            if (auto* packet = NewPacket<EdgesPacket>(kEventEdges, context_)) {
                std::memcpy(packet->corners, corners, sizeof corners);
                context_.mainQueue->Post(packet);
            }
        }
    } else {
        int32_t count = 0;
        double corners[80] = {};
        if (PRX_EdgeDetect2(context_.prx, request->width, request->height, request->pixels, &count, corners) == 0 &&
            count > 0) {
            if (auto* packet = NewPacket<RegionsPacket>(kEventRegions, context_)) {
                packet->count = count;
                std::memcpy(packet->corners, corners, sizeof corners);
                context_.mainQueue->Post(packet);
            }
        }
    }
    // The request is freed here on every path.
    UTK_Free(request->pixels);
    UTK_Free(request);
}

void CCamera::CheckStillDeadline()
{
    uint64_t deadline = stillDeadline_.load();
    // A context clock, when given, replaces the system monotonic clock.
    const uint64_t now = context_.clock != nullptr ? context_.clock() : platform::MonotonicMs();
    // Fires only when a deadline is set and reached; the compare-exchange clears it just once, so
    // a SetStillDeadline racing this check is not lost or reported twice.
    if (deadline == 0 || now < deadline || !stillDeadline_.compare_exchange_strong(deadline, 0))
        return;
    auto* packet = NewPacket<StillDeadlinePacket>(kEventStillDeadline, context_);
    if (packet == nullptr) {
        UTK_Log_Print(context_.log, u"DHS_CALLBACK, UTK_Alloc(%d) error: Out Of Memory",
                      static_cast<int>(sizeof(StillDeadlinePacket)));
        stillDeadline_ = deadline;  // asked again at the next look
        return;
    }
    context_.mainQueue->Post(packet);
}

void CCamera::WatchLoop()
{
    // Any result other than a timeout means stopWatch_ was set, ending the thread.
    while (stopWatch_.Wait(kWatchPeriodMs) == platform::kWaitTimeout) {
        CheckStillDeadline();
        if (DVX_GetDeviceStatus(context_.dvx) != DVX_STATUS_GONE)
            continue;
        auto* packet = NewPacket<DeviceRemovedPacket>(kEventDeviceRemoved, context_);
        if (packet == nullptr) {
            UTK_Log_Print(context_.log, u"DHS_CALLBACK, UTK_Alloc(%d) error: Out Of Memory",
                          static_cast<int>(sizeof(DeviceRemovedPacket)));
            return;
        }
        context_.mainQueue->Post(packet);
        // After reporting an unplug the thread ends, so no deadline checks follow it.
        return;
    }
}

void CCamera::OnStill(void* instance, int32_t width, int32_t height, const uint8_t* jpeg, uint32_t length, void* user)
{
    auto* self = static_cast<CCamera*>(user);
    if (self == nullptr || jpeg == nullptr || length == 0 || !self->Running())
        return;
    // Starts from the callback's size in case the EXIF read leaves them unset.
    int32_t exifWidth = width;
    int32_t exifHeight = height;
    IMK_JPEG_EXIF(self->context_.imk, jpeg, length, &exifWidth, &exifHeight, nullptr, nullptr);
    UTK_Log_Print(self->context_.log, u"video_callback2, JPEG Exif Width: %d, Height: %d", exifWidth, exifHeight);
    // The stream-still flag is consumed by the first still, and that still is posted alone without
    // an acknowledgement.
    if (self->streamStill_.exchange(0) != 0) {
        // A still from the stream is the whole pair.
        self->context_.flags->stillReady = 1;
        self->PostStill(std::vector<uint8_t>(jpeg, jpeg + length), nullptr, 0);
        return;
    }
    // Any image but the small one is the large image of a pair.
    if (Size{exifWidth, exifHeight} != self->settings_.smallStill) {
        self->context_.flags->stillReady = 1;
        self->heldLarge_.assign(jpeg, jpeg + length);
        return;
    }
    // The small still is acknowledged to the camera before the pair is posted.
    DVX_SendInstruct(self->context_.dvx, vendor::kStillAcknowledge, vendor::kStillAcknowledgePacket,
                     sizeof vendor::kStillAcknowledgePacket);
    // A small still with no held large is acknowledged but not posted.
    if (!self->heldLarge_.empty())
        self->PostStill(std::move(self->heldLarge_), jpeg, length);
    self->heldLarge_.clear();
}

// Queues event 401 with a large still and its small companion (if any).
void CCamera::PostStill(std::vector<uint8_t> large, const uint8_t* small, uint32_t smallLength)
{
    auto* packet = NewPacket<StillPairPacket>(kEventStillPair, context_);
    // The packet gets UTK_Alloc'd copies; a zero smallLength posts a null small image.
    auto* largeCopy = static_cast<uint8_t*>(UTK_Alloc(large.size()));
    auto* smallCopy = smallLength > 0 ? static_cast<uint8_t*>(UTK_Alloc(smallLength)) : nullptr;
    // Any failed allocation drops the whole still, freeing whatever was allocated.
    if (packet == nullptr || largeCopy == nullptr || (smallLength > 0 && smallCopy == nullptr)) {
        UTK_Log_Print(context_.log, u"DHS_CALLBACK, UTK_Alloc(%d) error: Out Of Memory",
                      static_cast<int>(sizeof(StillPairPacket)));
        UTK_Free(packet);
        UTK_Free(largeCopy);
        UTK_Free(smallCopy);
        return;
    }
    std::memcpy(largeCopy, large.data(), large.size());
    if (smallLength > 0)
        std::memcpy(smallCopy, small, smallLength);
    packet->large = largeCopy;
    packet->largeLength = static_cast<uint32_t>(large.size());
    packet->small = smallCopy;
    packet->smallLength = smallLength;
    context_.mainQueue->Post(packet);
}

}  // namespace velm
