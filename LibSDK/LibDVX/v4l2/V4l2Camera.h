// A real USB camera opened through V4L2: MJPEG streaming through four
// mmap buffers on a capture thread, stills from the stream, brightness and
// contrast controls, the vendor extension unit and the scan button. Every
// call reaches the camera through the V4l2System seam.
//
// The capture thread owns the stream while it runs: it polls, dequeues,
// delivers and queues each buffer again. A buffer that cannot be queued
// again, or a run of failed polls, restarts the stream; when that fails a
// few times in a row without a frame in between, the stream counts as
// lost and the camera as gone (DVX_GetDeviceStatus says 2), so that the
// caller closes it instead of waiting for frames that never come.
#ifndef VELM_LIBSDK_LIBDVX_V4L2_V4L2CAMERA_H
#define VELM_LIBSDK_LIBDVX_V4L2_V4L2CAMERA_H

#include "CameraBackend.h"
#include "Log.h"
#include "platform/Thread.h"
#include "v4l2/UvcExtensionUnit.h"
#include "v4l2/V4l2System.h"

#include <linux/videodev2.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace velm::dvx::v4l2 {

class V4l2Camera : public OpenCamera {
public:
    // How long the capture and button threads wait in one poll before they
    // look at their stop flags again.
    static constexpr int kPollMs = 200;
    // Polls without a frame after the switch to a still's mode before the
    // still is given up (about 5 s).
    static constexpr int kStillPolls = 25;
    // Failed polls or dequeues in a row before the stream is restarted.
    static constexpr int kFailuresBeforeRestart = 5;
    // Restarts without a frame in between before the stream counts as lost.
    static constexpr int kRestartsBeforeLost = 3;
    // The rest after a failed poll or restart.
    static constexpr int kFailureRestMs = 20;
    static constexpr uint32_t kBufferCount = 4;

    // Opens the node and sets the format; throws DvxFailure. pixelFormat is
    // MJPEG for every camera the library lists.
    V4l2Camera(std::shared_ptr<V4l2System> system, const CameraInfo& camera, FrameSize requested, CameraSinks sinks,
               VendorUnitAccess unit, Log log, uint32_t pixelFormat = V4L2_PIX_FMT_MJPEG);
    ~V4l2Camera() override;

    FrameSize Mode() const override { return mode_; }
    void StartStreaming() override;
    void StopStreaming() override;
    bool IsGone() const override;
    std::string SerialNumber() const override { return camera_.serial; }

    ControlRange Range(PictureControl control) override;
    void SetAutomatic(PictureControl control) override;
    void SetManual(PictureControl control, int32_t value) override;

    void TakeStreamStill(FrameSize size) override;

    void SendInstruction(int32_t instruction, const uint8_t* data, size_t length) override;
    void ReceiveInstruction(int32_t instruction, uint8_t* data, size_t length) override;

    void WatchScanButton(ScanSink sink) override;
    void StopScanWatch() override;

private:
    struct MappedBuffer {
        void* start = nullptr;
        size_t length = 0;
    };
    // What became of one poll-dequeue-deliver-requeue.
    enum class Trouble { None, Failed, RequeueFailed, Gone };
    struct BufferResult {
        bool delivered = false;
        Trouble trouble = Trouble::None;
    };

    FrameSize SetFormat(FrameSize size);
    // The stream at a size: format, buffers, queued, on. Throws DvxFailure.
    FrameSize BeginStream(FrameSize size);
    // Off, buffers unmapped and released; never fails.
    void EndStream();
    void MapBuffers();
    BufferResult NextBuffer(const ImageSink& sink, FrameSize size);
    void CaptureLoop();
    // Restarts the stream at the preview mode; false when the stream is lost.
    bool Recover(const char* why);
    // False when the stream was lost on the way.
    bool StillFromStream(FrameSize wanted);
    std::optional<FrameSize> TakeStillRequest();
    void MarkGone() const;
    void ScanLoop(int fd);
    bool HasControl(uint32_t id);
    void SetControl(uint32_t id, int32_t value, const char* call);
    size_t ExtensionLength(uint8_t selector);
    void ExtensionQuery(uint8_t selector, uint8_t query, std::vector<uint8_t>& bytes, const char* call);
    uint8_t SelectorFor(int32_t instruction) const;
    [[noreturn]] void FailCall(const char* call, int error, int32_t code);
    int Ioctl(unsigned long request, void* argument) { return system_->Ioctl(fd_.Get(), request, argument); }

    const std::shared_ptr<V4l2System> system_;
    const CameraInfo camera_;
    const CameraSinks sinks_;
    const VendorUnitAccess unit_;
    const Log log_;
    const uint32_t pixelFormat_;
    SystemFd fd_;
    FrameSize mode_;
    // Capture thread (and the caller of Start/StopStreaming while it does not run).
    std::vector<MappedBuffer> buffers_;
    bool streamOn_ = false;
    int restarts_ = 0;
    std::atomic<bool> streaming_{false};
    mutable std::atomic<bool> gone_{false};
    platform::Thread captureThread_;

    std::mutex stillMutex_;
    std::optional<FrameSize> stillRequest_;  // a still the capture thread is to take
    bool stillBusy_ = false;                 // requested and not yet done

    std::mutex extensionMutex_;  // one vendor request at a time

    std::atomic<bool> scanning_{false};
    ScanSink scanSink_;
    SystemFd scanFd_;
    platform::Thread scanThread_;
};

}  // namespace velm::dvx::v4l2

#endif  // VELM_LIBSDK_LIBDVX_V4L2_V4L2CAMERA_H
