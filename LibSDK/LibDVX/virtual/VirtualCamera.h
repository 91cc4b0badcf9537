// One open camera of the simulated device. Its frame thread renders a few
// variants of the scene when the camera opens (and again when brightness
// or contrast change), then cycles them at the device's frame rate while
// streaming; its event thread renders stills and passes scan-button
// presses on, so that neither ever runs inside a caller's request.
#ifndef VELM_LIBSDK_LIBDVX_VIRTUAL_VIRTUALCAMERA_H
#define VELM_LIBSDK_LIBDVX_VIRTUAL_VIRTUALCAMERA_H

#include "CallbackGate.h"
#include "CameraBackend.h"
#include "Log.h"
#include "device/CameraDevice.h"
#include "device/FrameRenderer.h"
#include "platform/Thread.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace velm::dvx::virt {

// The simulated sensor: sim/camera.
using sim::camera::ExifFields;
using sim::camera::FrameRenderer;
using sim::camera::PictureSettings;
using sim::camera::SceneKind;

class VirtualDevice;

class VirtualCamera : public OpenCamera, public sim::camera::OpenCameraLink {
public:
    // Throws DvxFailure: NO_DEVICE when unplugged, IO when open elsewhere,
    // THREAD when a thread cannot start.
    VirtualCamera(std::shared_ptr<VirtualDevice> device, int index, std::vector<FrameSize> modes, FrameSize mode,
                  CameraSinks sinks, Log log);
    ~VirtualCamera() override;

    FrameSize Mode() const override { return mode_; }
    void StartStreaming() override;
    void StopStreaming() override;
    bool IsGone() const override { return gone_; }
    std::string SerialNumber() const override;

    ControlRange Range(PictureControl control) override;
    void SetAutomatic(PictureControl control) override;
    void SetManual(PictureControl control, int32_t value) override;

    void TakeStreamStill(FrameSize size) override;

    void SendInstruction(int32_t instruction, const uint8_t* data, size_t length) override;
    void ReceiveInstruction(int32_t instruction, uint8_t* data, size_t length) override;

    void WatchScanButton(ScanSink sink) override;
    void StopScanWatch() override;

    // From the device, on its control thread; TakeStill also from SendInstruction.
    void MarkGone() override;
    void PressScan() override;
    void TakeStill(bool loseSmall) override;

    static constexpr ControlRange kBrightnessRange{-64, 64, 1, 0};
    static constexpr ControlRange kContrastRange{0, 95, 1, 32};
    static constexpr uint32_t kVariants = 4;

private:
    enum class EventKind { Still, StillWithoutSmall, StreamStill, Scan };

    void StartThreads();
    void StopThreads();
    void FrameLoop();
    std::vector<std::vector<uint8_t>> RenderVariants(const PictureSettings& settings);
    // The device's page, laid on the desk before the next rendering.
    void FollowPage();
    void DeliverFrame(uint32_t sequence);
    void EventLoop();
    void RenderStills(bool loseSmall);
    void RenderStreamStill();
    void Post(EventKind kind);
    void RequireMainCamera() const;
    void RequireVendorUnit() const;

    const std::shared_ptr<VirtualDevice> device_;
    const int index_;
    const std::vector<FrameSize> modes_;
    const FrameSize mode_;
    const CameraSinks sinks_;
    const Log log_;
    FrameRenderer renderer_;
    std::atomic<bool> gone_{false};

    // Frame thread state, under frameMutex_.
    std::mutex frameMutex_;
    std::condition_variable frameChanged_;
    std::atomic<bool> stopping_{false};
    bool streaming_ = false;
    bool delivering_ = false;
    PictureSettings settings_;
    PictureSettings renderedSettings_;
    bool rendered_ = false;
    std::vector<std::vector<uint8_t>> variants_;  // written by the frame thread only
    platform::Thread frameThread_;

    // Event thread state, under eventMutex_.
    std::mutex eventMutex_;
    std::condition_variable eventPosted_;
    std::atomic<bool> eventsStopping_{false};
    std::deque<EventKind> events_;
    std::optional<FrameSize> streamStill_;  // the size of the still from the stream asked for
    platform::Thread eventThread_;
    uint32_t stillVariant_ = 0;

    std::mutex scanMutex_;
    ScanSink scanSink_;
    CallbackGate scanGate_;
};

}  // namespace velm::dvx::virt

#endif  // VELM_LIBSDK_LIBDVX_VIRTUAL_VIRTUALCAMERA_H
