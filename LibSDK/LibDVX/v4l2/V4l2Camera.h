// A real USB camera opened through V4L2: MJPEG streaming through four
// mmap buffers on a capture thread, brightness and contrast controls, the
// vendor extension unit and the scan button.
#pragma once

#include "CameraBackend.h"
#include "FileDescriptor.h"
#include "Log.h"
#include "platform/Thread.h"

#include <atomic>
#include <mutex>
#include <vector>

namespace velm::dvx::v4l2 {

class V4l2Camera : public OpenCamera {
public:
    // Opens the node and sets the MJPEG format; throws DvxFailure.
    V4l2Camera(const CameraInfo& camera, FrameSize requested, CameraSinks sinks, uint8_t extensionUnit, Log log);
    ~V4l2Camera() override;

    FrameSize Mode() const override { return mode_; }
    void StartStreaming() override;
    void StopStreaming() override;
    bool IsGone() const override;
    std::string SerialNumber() const override { return camera_.serial; }

    ControlRange Range(PictureControl control) override;
    void SetAutomatic(PictureControl control) override;
    void SetManual(PictureControl control, int32_t value) override;

    void SendInstruction(int32_t instruction, const uint8_t* data, size_t length) override;
    void ReceiveInstruction(int32_t instruction, uint8_t* data, size_t length) override;

    void WatchScanButton(ScanSink sink) override;
    void StopScanWatch() override;

private:
    struct MappedBuffer {
        void* start = nullptr;
        size_t length = 0;
    };

    void SetFormat(FrameSize requested);
    void MapBuffers();
    void UnmapBuffers();
    void CaptureLoop();
    // One dequeue-deliver-requeue; false when the camera is gone.
    bool DeliverOneFrame();
    void ScanLoop(int fd);
    bool HasControl(uint32_t id);
    void SetControl(uint32_t id, int32_t value, const char* call);
    size_t ExtensionLength(uint8_t selector);
    void ExtensionQuery(uint8_t selector, uint8_t query, std::vector<uint8_t>& bytes, const char* call);
    [[noreturn]] void FailCall(const char* call, int error, int32_t code);

    const CameraInfo camera_;
    const CameraSinks sinks_;
    const uint8_t extensionUnit_;
    const Log log_;
    FileDescriptor fd_;
    FrameSize mode_;
    std::vector<MappedBuffer> buffers_;
    std::atomic<bool> streaming_{false};
    mutable std::atomic<bool> gone_{false};
    platform::Thread captureThread_;
    std::mutex extensionMutex_;  // one vendor request at a time

    std::atomic<bool> scanning_{false};
    ScanSink scanSink_;
    FileDescriptor scanFd_;
    platform::Thread scanThread_;
};

}  // namespace velm::dvx::v4l2
