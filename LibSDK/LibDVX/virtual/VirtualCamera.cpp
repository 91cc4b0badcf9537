/*
 * Simulates one camera of a VirtualDevice on two threads. The frame thread renders a set of JPEG
 * variants again whenever the picture settings, the printed page or the face change. While
 * streaming, it hands the variants out in turn at the device's frame rate; it shares frameMutex_
 * and frameChanged_ with StartStreaming, StopStreaming, SetManual and MarkGone. The event thread
 * drains a queue under eventMutex_ and runs scan presses, full stills and stream stills away from
 * the caller's thread. The constructor attaches to the device before it starts the threads, and
 * the destructor detaches before it stops them.
 */
#include "virtual/VirtualCamera.h"

#include "Errors.h"
#include "Messages.h"
#include "virtual/VirtualDevice.h"

#include <chrono>

namespace velm::dvx::virt {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kFrameQuality = 80;
constexpr int kStillQuality = 90;
constexpr const char* kExifMake = "VELM";

Clock::duration FramePeriod(int32_t fps)
{
    // An fps of 0 or less counts as 1 frame a second; 30 fps gives a period of a thirtieth of a
    // second.
    return std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(1)) / std::max(fps, 1);
}

}  // namespace

VirtualCamera::VirtualCamera(std::shared_ptr<VirtualDevice> device, int index, std::vector<FrameSize> modes,
                             FrameSize mode, CameraSinks sinks, Log log)
    : device_(std::move(device)),
      index_(index),
      modes_(std::move(modes)),
      mode_(mode),
      sinks_(std::move(sinks)),
      log_(log),
      renderer_(index == kMainCamera ? SceneKind::Desk : SceneKind::Face, device_->Seed())
{
    device_->Attach(index_, this);
    // The destructor does not run when a constructor throws, so the camera must detach itself here
    // before the exception leaves.
    try {
        StartThreads();
    } catch (...) {
        device_->Detach(index_, this);
        throw;
    }
}

VirtualCamera::~VirtualCamera()
{
    device_->Detach(index_, this);
    StopThreads();
}

void VirtualCamera::StartThreads()
{
    int error = frameThread_.Start([this] { FrameLoop(); });
    if (error == 0) {
        error = eventThread_.Start([this] { EventLoop(); });
        // When the event thread cannot start, StopThreads stops and joins the frame thread that is
        // already running.
        if (error != 0)
            StopThreads();
    }
    if (error != 0) {
        log_.Print(messages::kThreadFailed, "Virtual", error);
        Fail(DVX_ERROR_THREAD);
    }
}

void VirtualCamera::StopThreads()
{
    {
        // Each stop flag is set under its mutex, so the waiting thread cannot check the flag, miss
        // the notify and then sleep forever.
        std::lock_guard<std::mutex> lock(frameMutex_);
        stopping_ = true;
    }
    frameChanged_.notify_all();
    frameThread_.Join();
    {
        std::lock_guard<std::mutex> lock(eventMutex_);
        eventsStopping_ = true;
    }
    eventPosted_.notify_all();
    eventThread_.Join();
}

void VirtualCamera::StartStreaming()
{
    FailUnless(!gone_, DVX_ERROR_NO_DEVICE);
    {
        std::lock_guard<std::mutex> lock(frameMutex_);
        streaming_ = true;
    }
    frameChanged_.notify_all();
}

void VirtualCamera::StopStreaming()
{
    std::unique_lock<std::mutex> lock(frameMutex_);
    streaming_ = false;
    frameChanged_.notify_all();
    // Waits until a frame in flight has been delivered, so that no frame callback is running once
    // this returns. The wait is skipped on the frame thread itself, when a sink calls
    // StopStreaming, because it would wait for its own frame.
    if (!frameThread_.IsCurrent())
        frameChanged_.wait(lock, [this] { return !delivering_; });
}

void VirtualCamera::FrameLoop()
{
    std::unique_lock<std::mutex> lock(frameMutex_);
    uint32_t sequence = 0;
    Clock::time_point next = Clock::now();
    while (!stopping_) {
        // Renders again when nothing has been rendered yet, the settings changed, or the device's
        // page or face generation moved on. The rendering runs unlocked, so setters and
        // StopStreaming are not held up by it.
        if (!rendered_ || !(renderedSettings_ == settings_) ||
            renderer_.PageGeneration() != device_->PageGeneration() ||
            renderer_.FaceGeneration() != device_->FaceGeneration()) {
            const PictureSettings wanted = settings_;
            lock.unlock();
            std::vector<std::vector<uint8_t>> variants = RenderVariants(wanted);
            lock.lock();
            // The settings were captured before the unlock. If they changed during rendering, the
            // next pass sees the mismatch and renders again.
            variants_ = std::move(variants);
            renderedSettings_ = wanted;
            rendered_ = true;
            // Goes back through every condition, so a stop that came during rendering is seen
            // before any frame is sent.
            continue;
        }
        if (!streaming_ || gone_) {
            frameChanged_.wait(lock);
            // next is reset, so a stream that was paused does not send a burst of frames to catch
            // up when it resumes.
            next = Clock::now();
            continue;
        }
        // delivering_ marks a frame in flight for StopStreaming, which waits for it to clear.
        delivering_ = true;
        lock.unlock();
        DeliverFrame(sequence++);
        // The period is read after every frame, so a change in the device's rate applies from the
        // next frame on.
        const Clock::duration period = FramePeriod(device_->Fps());
        lock.lock();
        delivering_ = false;
        frameChanged_.notify_all();
        // After a stall (a slow callback) the rate resumes instead of catching up.
        next = std::max(next + period, Clock::now());
        // Wakes early on a stop, a pause or a settings change, so a new setting shows without
        // waiting for a full period.
        frameChanged_.wait_until(lock, next,
                                 [this] { return stopping_ || !streaming_ || !(renderedSettings_ == settings_); });
    }
}

std::vector<std::vector<uint8_t>> VirtualCamera::RenderVariants(const PictureSettings& settings)
{
    std::vector<std::vector<uint8_t>> variants;
    try {
        FollowPage();
        // Rendering stops part way once stopping_ is set. A failed render keeps the variants done
        // so far, which may be none, and then DeliverFrame sends nothing.
        for (uint32_t variant = 0; variant < kVariants && !stopping_; ++variant)
            variants.push_back(renderer_.Render(mode_.width, mode_.height, variant, settings, kFrameQuality));
    } catch (const std::exception& failure) {
        log_.Print(messages::kVirtualEncodeFailed, mode_.width, mode_.height, failure.what());
    }
    return variants;
}

void VirtualCamera::FollowPage()
{
    uint32_t generation = 0;
    const std::shared_ptr<const cv::Mat> page = device_->PrintedPage(&generation);
    renderer_.UsePage(generation, page);
    const sim::FaceLook face = device_->FaceNow(&generation);
    renderer_.UseFace(generation, face);
}

void VirtualCamera::DeliverFrame(uint32_t sequence)
{
    if (gone_ || !sinks_.frame)
        return;
    if (device_->TakeCorruptFrame()) {
        // When the device asks for a corrupt frame, it replaces the normal frame and the sequence
        // still advances.
        const std::vector<uint8_t> corrupt = sim::camera::CorruptJpeg(sequence);
        sinks_.frame({mode_.width, mode_.height, corrupt.data(), corrupt.size()});
        return;
    }
    if (variants_.empty())
        return;
    // The variants are used in turn by sequence: with 3 variants, frames 0, 1, 2, 3 use variants
    // 0, 1, 2, 0.
    const std::vector<uint8_t>& frame = variants_[sequence % variants_.size()];
    sinks_.frame({mode_.width, mode_.height, frame.data(), frame.size()});
}

void VirtualCamera::Post(EventKind kind)
{
    {
        std::lock_guard<std::mutex> lock(eventMutex_);
        events_.push_back(kind);
    }
    eventPosted_.notify_all();
}

void VirtualCamera::EventLoop()
{
    std::unique_lock<std::mutex> lock(eventMutex_);
    while (true) {
        // Events are handled in the order they were posted. Once the stop flag is set, any events
        // still queued are dropped.
        eventPosted_.wait(lock, [this] { return eventsStopping_ || !events_.empty(); });
        if (eventsStopping_)
            return;
        const EventKind kind = events_.front();
        events_.pop_front();
        // The queue stays unlocked while an event is handled, so Post and TakeStreamStill are not
        // blocked by a slow sink.
        lock.unlock();
        if (!gone_) {
            if (kind == EventKind::Scan) {
                scanGate_.Run([this] {
                    ScanSink sink;
                    {
                        std::lock_guard<std::mutex> scanLock(scanMutex_);
                        sink = scanSink_;
                    }
                    if (sink)
                        sink();
                });
            } else if (kind == EventKind::StreamStill) {
                RenderStreamStill();
            } else {
                RenderStills(kind == EventKind::StillWithoutSmall);
            }
        }
        lock.lock();
    }
}

void VirtualCamera::RenderStills(bool loseSmall)
{
    if (!sinks_.still)
        return;
    PictureSettings settings;
    {
        std::lock_guard<std::mutex> lock(frameMutex_);
        settings = settings_;
    }
    const ExifFields exif{kExifMake, device_->Model().name1};
    // The large still uses the first of the device's capture sizes; the small still follows unless
    // loseSmall is set.
    const sim::camera::FrameSize large = device_->Traits().captureSizes.front();
    std::vector<FrameSize> sizes = {{large.width, large.height}};
    if (!loseSmall)
        sizes.push_back({sim::camera::kSmallStill.width, sim::camera::kSmallStill.height});
    // Each request is counted once, before rendering and whether or not rendering succeeds.
    device_->CountStill();
    for (const FrameSize& size : sizes) {
        std::vector<uint8_t> still;
        try {
            FollowPage();
            // stillVariant_ advances with each image, so consecutive stills differ.
            still = renderer_.Render(size.width, size.height, stillVariant_++, settings, kStillQuality, &exif);
        } catch (const std::exception& failure) {
            log_.Print(messages::kVirtualEncodeFailed, size.width, size.height, failure.what());
            // An encoding failure gives up on the remaining sizes as well.
            return;
        }
        // Checked after the slow render, so no still is delivered once the camera is gone or
        // stopping.
        if (gone_ || eventsStopping_)
            return;
        sinks_.still({size.width, size.height, still.data(), still.size()});
    }
}

void VirtualCamera::TakeStreamStill(FrameSize size)
{
    FailUnless(!gone_, DVX_ERROR_NO_DEVICE);
    FailUnless(static_cast<bool>(sinks_.still), DVX_ERROR_NOT_SUPPORTED);
    {
        std::lock_guard<std::mutex> lock(frameMutex_);
        // A stream still needs a running stream, and only one can be pending at a time; both cases
        // fail with DVX_ERROR_BUSY.
        FailUnless(streaming_, DVX_ERROR_BUSY);
    }
    {
        std::lock_guard<std::mutex> lock(eventMutex_);
        FailUnless(!streamStill_.has_value(), DVX_ERROR_BUSY);
        // The requested size is moved to a listed mode when the camera has any modes; otherwise it
        // is used as given.
        streamStill_ = modes_.empty() ? size : ChooseMode(modes_, size);
        events_.push_back(EventKind::StreamStill);
    }
    eventPosted_.notify_all();
}

// A frame of the stream at the still's size, as a camera without the
// vendor still gives it: no EXIF, the stream's quality.
void VirtualCamera::RenderStreamStill()
{
    FrameSize size;
    {
        // Taken: the next may be asked for while this one is rendered.
        std::lock_guard<std::mutex> lock(eventMutex_);
        // Falls back to the stream's mode when the request has already been taken.
        size = streamStill_.value_or(mode_);
        streamStill_.reset();
    }
    PictureSettings settings;
    {
        std::lock_guard<std::mutex> lock(frameMutex_);
        settings = settings_;
    }
    std::vector<uint8_t> still;
    try {
        FollowPage();
        still = renderer_.Render(size.width, size.height, stillVariant_++, settings, kFrameQuality);
    } catch (const std::exception& failure) {
        log_.Print(messages::kVirtualEncodeFailed, size.width, size.height, failure.what());
    }
    // A failed render delivers nothing.
    if (!still.empty() && !gone_ && !eventsStopping_)
        sinks_.still({size.width, size.height, still.data(), still.size()});
}

std::string VirtualCamera::SerialNumber() const
{
    return device_->Serial();
}

ControlRange VirtualCamera::Range(PictureControl control)
{
    return control == PictureControl::Brightness ? kBrightnessRange : kContrastRange;
}

void VirtualCamera::SetAutomatic(PictureControl control)
{
    // Automatic here means the range's default value, set like a manual value.
    SetManual(control, Range(control).defaultValue);
}

void VirtualCamera::SetManual(PictureControl control, int32_t value)
{
    FailUnless(!gone_, DVX_ERROR_NO_DEVICE);
    // The value goes through ManualControlValue before it is stored.
    const int32_t setting = ManualControlValue(Range(control), value);
    {
        std::lock_guard<std::mutex> lock(frameMutex_);
        (control == PictureControl::Brightness ? settings_.brightness : settings_.contrast) = setting;
    }
    // Wakes the frame thread so it renders the new setting at once.
    frameChanged_.notify_all();
}

void VirtualCamera::RequireMainCamera() const
{
    // The vendor unit and the scan button belong to the main camera.
    FailUnless(index_ == kMainCamera, DVX_ERROR_NOT_SUPPORTED);
    FailUnless(!gone_, DVX_ERROR_NO_DEVICE);
}

void VirtualCamera::RequireVendorUnit() const
{
    RequireMainCamera();
    FailUnless(device_->VendorUnitPresent(), DVX_ERROR_NOT_SUPPORTED);
}

void VirtualCamera::SendInstruction(int32_t instruction, const uint8_t* data, size_t length)
{
    RequireVendorUnit();
    // Stills are taken only when the firmware answers an instruction with TakeStill; the device
    // decides whether the small still is lost.
    if (device_->SendInstruction(instruction, data, length) == CameraFirmware::Request::TakeStill)
        TakeStill(device_->TakeLoseStill());
}

void VirtualCamera::ReceiveInstruction(int32_t instruction, uint8_t* data, size_t length)
{
    RequireVendorUnit();
    device_->ReceiveInstruction(instruction, data, length);
}

void VirtualCamera::WatchScanButton(ScanSink sink)
{
    RequireMainCamera();
    {
        std::lock_guard<std::mutex> lock(scanMutex_);
        scanSink_ = std::move(sink);
    }
    // The sink is stored before the gate opens, so the first press after this call finds it.
    scanGate_.Open();
}

void VirtualCamera::StopScanWatch()
{
    // The gate is closed before the sink is cleared.
    scanGate_.Close();
    std::lock_guard<std::mutex> lock(scanMutex_);
    scanSink_ = nullptr;
}

void VirtualCamera::MarkGone()
{
    gone_ = true;
    // Wakes the frame thread, which then stops delivering; StartStreaming, SetManual and the still
    // calls fail with DVX_ERROR_NO_DEVICE from now on.
    frameChanged_.notify_all();
}

void VirtualCamera::PressScan()
{
    Post(EventKind::Scan);
}

void VirtualCamera::TakeStill(bool loseSmall)
{
    // The still is only posted to the event thread; the caller returns before it is rendered.
    Post(loseSmall ? EventKind::StillWithoutSmall : EventKind::Still);
}

}  // namespace velm::dvx::virt
