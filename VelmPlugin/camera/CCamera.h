// CCamera: the preview pipeline of one camera slot.
//
// The camera library calls OnFrame on its own thread for every frame; the
// pipeline takes one frame at a time (frames arriving meanwhile are
// dropped), decodes it, trims, scales and encodes the preview, and queues
// the raw frame with the preview for the worker (event 400). A watch thread
// asks the camera's status every 500 ms and reports an unplug (event 327),
// and tells the worker when a capture has waited for its still until its
// deadline (event 405); an edge-detection thread serves the document-corner
// requests of camera 0.
#ifndef VELM_VELMPLUGIN_CAMERA_CCAMERA_H
#define VELM_VELMPLUGIN_CAMERA_CCAMERA_H

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "camera/CameraModes.h"
#include "common/LibUTK.h"
#include "platform/CompletionQueue.h"
#include "platform/Event.h"
#include "platform/Thread.h"
#include "plugin/SharedFlags.h"
#include "protocol/PlugError.h"

namespace velm {

struct EdgeRequest;

// The clock of still deadlines: milliseconds that only grow (tests give their own).
using MonotonicClock = uint64_t (*)();

struct CameraContext {
    int index = 0;            // 0: main camera, 1: second camera
    uint32_t generation = 0;  // the slot's open that started this pipeline
    UTK_LOG log = nullptr;
    void* imk = nullptr;  // LibIMK instance
    void* dvx = nullptr;  // the slot's LibDVX instance
    void* prx = nullptr;  // LibPRX instance: turn and edge detection
    SharedFlags* flags = nullptr;
    platform::CompletionQueue* mainQueue = nullptr;
    MonotonicClock clock = nullptr;  // null: the system's monotonic clock
    void* rec = nullptr;             // LibREC instance: the frames of a recording
    void* recordMarks = nullptr;     // the slot's recording watermark list (LibGFX)
    void* fcx = nullptr;             // LibFCX instance: camera 1's face matching
};

struct PipelineSettings {
    Size preview;
    bool borderTrim = false;  // keep 96 % of width and height, centred
    Size smallStill;          // the small image of the camera's still pairs
};

class CCamera {
public:
    explicit CCamera(const CameraContext& context) : context_(context) {}
    virtual ~CCamera();
    CCamera(const CCamera&) = delete;
    CCamera& operator=(const CCamera&) = delete;

    PlugError Start(const PipelineSettings& settings);
    void Stop();
    bool Running() const { return running_.load() != 0; }

    // The next still is one taken from the stream: it comes alone, with no
    // small companion and no acknowledgement to the camera.
    void ExpectStreamStill(bool expect) { streamStill_ = expect ? 1 : 0; }
    // When the clock reaches this, the watch thread queues event 405 once;
    // 0: no capture waits.
    void SetStillDeadline(uint64_t deadlineMs) { stillDeadline_ = deadlineMs; }

    // Camera library callbacks (user: this CCamera).
    static void OnFrame(void* instance, int32_t width, int32_t height, int32_t format, const uint8_t* jpeg,
                        uint32_t length, void* user);
    static void OnStill(void* instance, int32_t width, int32_t height, const uint8_t* jpeg, uint32_t length,
                        void* user);
    // The microphone's sound while recording: encoded at once.
    static void OnAudio(void* instance, const uint8_t* pcm, uint32_t length, void* user);
    // LibREC's progress: each further second goes to the worker (event 302).
    static void OnRecordProgress(uint32_t timeLow, uint32_t timeHigh, uint64_t size, uint32_t position, void* user);

    // A decoded 24-bit frame (pixels from UTK_Alloc).
    struct Image {
        std::unique_ptr<uint8_t, void (*)(void*)> pixels{nullptr, &UTK_Free};
        int32_t width = 0;
        int32_t height = 0;
    };
    struct Preview {
        std::vector<char> base64;
        Size size;
    };
    // Decodes a frame: whole, or reduced in the decoder to what the preview needs.
    static bool DecodeFrame(void* imk, const PipelineSettings& settings, const uint8_t* jpeg, uint32_t length,
                            bool fullDecode, Image* image, UTK_LOG log);
    // The preview steps on a decoded frame: trim, scale, mask, encode, Base64.
    static bool BuildPreview(void* imk, int camera, const PipelineSettings& settings, bool a4Wide, const Image& image,
                             Preview* preview, UTK_LOG log);
    // Both, for the benchmark.
    static bool BuildPreview(void* imk, int camera, const PipelineSettings& settings, bool a4Wide, const uint8_t* jpeg,
                             uint32_t length, bool fullDecode, Preview* preview, UTK_LOG log);

private:
    struct FrameRecord;

    void WatchLoop();
    void CheckStillDeadline();
    void PostStill(std::vector<uint8_t> large, const uint8_t* small, uint32_t smallLength);
    void FrameLoop();
    void EdgeLoop();
    void ProcessFrame(FrameRecord* frame);
    void RecordFrame(const Image& image);
    // A frame or sound the recorder did not take (logged once when it has
    // ended the recording itself, which the worker is then told).
    void RecordFailed(const char16_t* format, int32_t result);
    void RequestEdges(const Image& image);
    // Face mode: the face's corners for event 67, and the frame to the face worker.
    void MatchFace(const Image& image, double points[8]);
    void DetectEdges(EdgeRequest* request);
    bool NeedsFullFrame() const;

    CameraContext context_;
    PipelineSettings settings_;
    std::atomic<int32_t> running_{0};
    std::atomic<int32_t> frameSlot_{1};  // 1: the pipeline can take a frame
    std::atomic<int32_t> edgeReady_{1};
    std::atomic<int32_t> streamStill_{0};
    std::atomic<uint64_t> stillDeadline_{0};
    std::atomic<uint64_t> lastRecordedSecond_{0};
    std::atomic<uint64_t> lastRecordedSize_{0};
    std::atomic<int32_t> recordingEnded_{0};  // the recorder ended it: told once
    uint64_t lastEdgeRequestMs_ = 0;
    platform::Event stopWatch_{true, false};
    platform::Thread watchThread_;
    platform::CompletionQueue frames_;
    platform::Thread frameThread_;
    platform::CompletionQueue edgeRequests_;
    platform::Thread edgeThread_;
    // The large still waiting for its small companion (still-image callback thread only).
    std::vector<uint8_t> heldLarge_;
};

}  // namespace velm

#endif  // VELM_VELMPLUGIN_CAMERA_CCAMERA_H
