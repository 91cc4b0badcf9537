#include "v4l2/V4l2Camera.h"

#include "Errors.h"
#include "Messages.h"
#include "common/LogSafe.h"
#include "v4l2/V4l2Controls.h"
#include "v4l2/V4l2Enumeration.h"

#include <fcntl.h>
#include <linux/input.h>
#include <linux/usb/video.h>
#include <linux/uvcvideo.h>
#include <sys/mman.h>

namespace velm::dvx::v4l2 {
namespace {

int32_t OpenErrorCode(int error)
{
    return error == ENOENT || error == ENODEV || error == ENXIO ? DVX_ERROR_NO_DEVICE : DVX_ERROR_IO;
}

v4l2_buffer MmapBuffer(uint32_t index = 0)
{
    v4l2_buffer buffer{};
    buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    buffer.memory = V4L2_MEMORY_MMAP;
    buffer.index = index;
    return buffer;
}

}  // namespace

V4l2Camera::V4l2Camera(std::shared_ptr<V4l2System> system, const CameraInfo& camera, FrameSize requested,
                       CameraSinks sinks, VendorUnitAccess unit, Log log, uint32_t pixelFormat)
    : system_(std::move(system)),
      camera_(camera),
      sinks_(std::move(sinks)),
      unit_(std::move(unit)),
      log_(log),
      pixelFormat_(pixelFormat)
{
    const int fd = system_->Open(camera_.location, O_RDWR | O_NONBLOCK);
    if (fd < 0) {
        const int error = errno;
        log_.Print(messages::kV4l2OpenFailed, camera_.location.c_str(), error);
        Fail(OpenErrorCode(error));
    }
    fd_ = SystemFd(system_.get(), fd);
    mode_ = SetFormat(camera_.modes.empty() ? requested : ChooseMode(camera_.modes, requested));
}

V4l2Camera::~V4l2Camera()
{
    StopScanWatch();
    StopStreaming();
}

void V4l2Camera::FailCall(const char* call, int error, int32_t code)
{
    log_.Print(messages::kV4l2CallFailed, call, error);
    if (error == ENODEV)
        MarkGone();
    Fail(error == ENODEV ? DVX_ERROR_NO_DEVICE : code);
}

void V4l2Camera::MarkGone() const
{
    if (!gone_.exchange(true))
        log_.Print(messages::kV4l2Gone, camera_.location.c_str());
}

FrameSize V4l2Camera::SetFormat(FrameSize size)
{
    v4l2_format format{};
    format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    format.fmt.pix.width = static_cast<uint32_t>(size.width);
    format.fmt.pix.height = static_cast<uint32_t>(size.height);
    format.fmt.pix.pixelformat = pixelFormat_;
    format.fmt.pix.field = V4L2_FIELD_ANY;
    if (Ioctl(VIDIOC_S_FMT, &format) != 0)
        FailCall("VIDIOC_S_FMT", errno, DVX_ERROR_IO);
    if (format.fmt.pix.pixelformat != pixelFormat_)
        Fail(DVX_ERROR_NOT_SUPPORTED);
    return {static_cast<int32_t>(format.fmt.pix.width), static_cast<int32_t>(format.fmt.pix.height)};
}

void V4l2Camera::MapBuffers()
{
    v4l2_requestbuffers request{};
    request.count = kBufferCount;
    request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    request.memory = V4L2_MEMORY_MMAP;
    if (Ioctl(VIDIOC_REQBUFS, &request) != 0)
        FailCall("VIDIOC_REQBUFS", errno, DVX_ERROR_IO);
    if (request.count == 0)
        FailCall("VIDIOC_REQBUFS", ENOMEM, DVX_ERROR_OUT_OF_MEMORY);
    for (uint32_t index = 0; index < request.count; ++index) {
        v4l2_buffer buffer = MmapBuffer(index);
        if (Ioctl(VIDIOC_QUERYBUF, &buffer) != 0)
            FailCall("VIDIOC_QUERYBUF", errno, DVX_ERROR_IO);
        void* start = system_->Mmap(buffer.length, fd_.Get(), buffer.m.offset);
        if (start == MAP_FAILED)
            FailCall("mmap", errno, DVX_ERROR_OUT_OF_MEMORY);
        buffers_.push_back({start, buffer.length});
        if (Ioctl(VIDIOC_QBUF, &buffer) != 0)
            FailCall("VIDIOC_QBUF", errno, DVX_ERROR_IO);
    }
}

FrameSize V4l2Camera::BeginStream(FrameSize size)
{
    try {
        const FrameSize actual = SetFormat(size);
        MapBuffers();
        int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (Ioctl(VIDIOC_STREAMON, &type) != 0)
            FailCall("VIDIOC_STREAMON", errno, DVX_ERROR_IO);
        streamOn_ = true;
        return actual;
    } catch (...) {
        EndStream();
        throw;
    }
}

void V4l2Camera::EndStream()
{
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (streamOn_ || !buffers_.empty())
        Ioctl(VIDIOC_STREAMOFF, &type);
    streamOn_ = false;
    for (const MappedBuffer& buffer : buffers_)
        system_->Munmap(buffer.start, buffer.length);
    buffers_.clear();
    v4l2_requestbuffers release{};
    release.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    release.memory = V4L2_MEMORY_MMAP;
    Ioctl(VIDIOC_REQBUFS, &release);
}

void V4l2Camera::StartStreaming()
{
    if (streaming_)
        return;
    FailUnless(!gone_, DVX_ERROR_NO_DEVICE);
    BeginStream(mode_);
    restarts_ = 0;
    streaming_ = true;
    if (const int error = captureThread_.Start([this] { CaptureLoop(); }); error != 0) {
        streaming_ = false;
        EndStream();
        log_.Print(messages::kThreadFailed, "V4L2", error);
        Fail(DVX_ERROR_THREAD);
    }
}

void V4l2Camera::StopStreaming()
{
    if (!streaming_.exchange(false) && !captureThread_.Joinable())
        return;
    captureThread_.Join();
    EndStream();
    std::lock_guard<std::mutex> lock(stillMutex_);
    if (stillRequest_)
        log_.Print(messages::kV4l2StillAbandoned, camera_.location.c_str(), "the frames were stopped");
    stillRequest_.reset();
    stillBusy_ = false;
}

V4l2Camera::BufferResult V4l2Camera::NextBuffer(const ImageSink& sink, FrameSize size)
{
    pollfd waiting{fd_.Get(), POLLIN, 0};
    const int ready = system_->Poll(&waiting, 1, kPollMs);
    if (ready == 0 || (ready < 0 && errno == EINTR))
        return {};
    if (ready < 0 || (waiting.revents & POLLIN) == 0)
        return {false, IsGone() ? Trouble::Gone : Trouble::Failed};
    v4l2_buffer buffer = MmapBuffer();
    if (Ioctl(VIDIOC_DQBUF, &buffer) != 0) {
        const int error = errno;
        if (error == EAGAIN)
            return {};
        if (error == ENODEV) {
            MarkGone();
            return {false, Trouble::Gone};
        }
        return {false, Trouble::Failed};
    }
    const bool usable = (buffer.flags & V4L2_BUF_FLAG_ERROR) == 0 && buffer.bytesused > 0 &&
                        buffer.index < buffers_.size() && buffer.bytesused <= buffers_[buffer.index].length;
    if (usable && sink)
        sink({size.width, size.height, static_cast<const uint8_t*>(buffers_[buffer.index].start), buffer.bytesused});
    if (Ioctl(VIDIOC_QBUF, &buffer) != 0) {
        const int error = errno;
        if (error == ENODEV) {
            MarkGone();
            return {usable, Trouble::Gone};
        }
        log_.Print(messages::kV4l2RequeueFailed, error, static_cast<int>(buffer.index), camera_.location.c_str());
        return {usable, Trouble::RequeueFailed};
    }
    return {usable, Trouble::None};
}

void V4l2Camera::CaptureLoop()
{
    int failures = 0;
    while (streaming_) {
        if (const std::optional<FrameSize> still = TakeStillRequest()) {
            const bool alive = StillFromStream(*still);
            {
                std::lock_guard<std::mutex> lock(stillMutex_);
                stillBusy_ = false;
            }
            if (!alive)
                return;
            failures = 0;
            continue;
        }
        const BufferResult result = NextBuffer(sinks_.frame, mode_);
        if (result.delivered)
            restarts_ = 0;
        switch (result.trouble) {
        case Trouble::None:
            failures = 0;
            break;
        case Trouble::Gone:
            return;
        case Trouble::RequeueFailed:
            if (!Recover("a buffer could not be queued again"))
                return;
            failures = 0;
            break;
        case Trouble::Failed:
            if (++failures < kFailuresBeforeRestart) {
                system_->Rest(kFailureRestMs);
                break;
            }
            if (!Recover("no buffer could be taken in several polls"))
                return;
            failures = 0;
            break;
        }
    }
}

bool V4l2Camera::Recover(const char* why)
{
    while (streaming_ && restarts_ < kRestartsBeforeLost) {
        ++restarts_;
        log_.Print(messages::kV4l2Restart, camera_.location.c_str(), restarts_, kRestartsBeforeLost, why);
        EndStream();
        try {
            BeginStream(mode_);
            return true;
        } catch (const DvxFailure&) {
            if (gone_)
                return false;
            system_->Rest(kFailureRestMs);
        }
    }
    if (!streaming_)
        return false;
    gone_ = true;
    log_.Print(messages::kV4l2StreamLost, camera_.location.c_str(), kRestartsBeforeLost);
    return false;
}

void V4l2Camera::TakeStreamStill(FrameSize size)
{
    FailUnless(!gone_, DVX_ERROR_NO_DEVICE);
    FailUnless(static_cast<bool>(sinks_.still), DVX_ERROR_NOT_SUPPORTED);
    std::lock_guard<std::mutex> lock(stillMutex_);
    FailUnless(streaming_ && !stillBusy_, DVX_ERROR_BUSY);
    stillRequest_ = size;
    stillBusy_ = true;
}

std::optional<FrameSize> V4l2Camera::TakeStillRequest()
{
    std::lock_guard<std::mutex> lock(stillMutex_);
    return std::exchange(stillRequest_, std::nullopt);
}

bool V4l2Camera::StillFromStream(FrameSize wanted)
{
    const FrameSize mode = camera_.modes.empty() ? wanted : ChooseMode(camera_.modes, wanted);
    log_.Print(messages::kV4l2StillFromStream, camera_.location.c_str(), mode.width, mode.height, wanted.width,
               wanted.height);
    bool taken = false;
    try {
        EndStream();
        const FrameSize actual = BeginStream(mode);
        for (int polls = 0; !taken && polls < kStillPolls && streaming_; ++polls) {
            const BufferResult result = NextBuffer(sinks_.still, actual);
            taken = result.delivered;
            if (result.trouble == Trouble::Gone) {
                log_.Print(messages::kV4l2StillAbandoned, camera_.location.c_str(), "the camera was removed");
                return false;
            }
            if (result.trouble == Trouble::RequeueFailed)
                break;
            if (result.trouble == Trouble::Failed)
                system_->Rest(kFailureRestMs);
        }
    } catch (const DvxFailure&) {
        if (gone_) {
            log_.Print(messages::kV4l2StillAbandoned, camera_.location.c_str(), "the camera was removed");
            return false;
        }
    }
    if (!taken && streaming_)
        log_.Print(messages::kV4l2StillFailed, camera_.location.c_str(), mode.width, mode.height, kStillPolls);
    // Back to the preview's mode.
    EndStream();
    if (!streaming_)
        return false;
    try {
        BeginStream(mode_);
        return true;
    } catch (const DvxFailure&) {
        return !gone_ && Recover("the preview's mode could not be set again after a still");
    }
}

bool V4l2Camera::IsGone() const
{
    if (gone_)
        return true;
    // An unplugged camera's node answers every request with ENODEV.
    v4l2_capability capability{};
    if (system_->Ioctl(fd_.Get(), VIDIOC_QUERYCAP, &capability) != 0 && errno == ENODEV)
        MarkGone();
    return gone_;
}

ControlRange V4l2Camera::Range(PictureControl control)
{
    v4l2_queryctrl query{};
    query.id = ControlId(control);
    if (Ioctl(VIDIOC_QUERYCTRL, &query) != 0) {
        if (errno == EINVAL)
            Fail(DVX_ERROR_CONTROL_UNSUPPORTED);
        FailCall("VIDIOC_QUERYCTRL", errno, DVX_ERROR_IO);
    }
    const std::optional<ControlRange> range = RangeFromQuery(query);
    FailUnless(range.has_value(), DVX_ERROR_CONTROL_UNSUPPORTED);
    return *range;
}

// A switch such as V4L2_CID_AUTOBRIGHTNESS is a boolean control, not an
// integer one: present unless the camera has it disabled.
bool V4l2Camera::HasControl(uint32_t id)
{
    v4l2_queryctrl query{};
    query.id = id;
    return id != 0 && Ioctl(VIDIOC_QUERYCTRL, &query) == 0 && (query.flags & V4L2_CTRL_FLAG_DISABLED) == 0;
}

void V4l2Camera::SetControl(uint32_t id, int32_t value, const char* call)
{
    v4l2_control setting{};
    setting.id = id;
    setting.value = value;
    if (Ioctl(VIDIOC_S_CTRL, &setting) != 0)
        FailCall(call, errno, DVX_ERROR_IO);
}

void V4l2Camera::SetAutomatic(PictureControl control)
{
    const ControlRange range = Range(control);
    const uint32_t automaticId = AutomaticControlId(control);
    const AutomaticSetting setting = PlanAutomatic(range, HasControl(automaticId));
    if (setting.useAutomaticControl)
        SetControl(automaticId, 1, "VIDIOC_S_CTRL");
    else
        SetControl(ControlId(control), setting.value, "VIDIOC_S_CTRL");
}

void V4l2Camera::SetManual(PictureControl control, int32_t value)
{
    const ControlRange range = Range(control);
    const uint32_t automaticId = AutomaticControlId(control);
    if (HasControl(automaticId))
        SetControl(automaticId, 0, "VIDIOC_S_CTRL");
    SetControl(ControlId(control), ManualControlValue(range, value), "VIDIOC_S_CTRL");
}

void V4l2Camera::ExtensionQuery(uint8_t selector, uint8_t query, std::vector<uint8_t>& bytes, const char* call)
{
    uvc_xu_control_query request{};
    request.unit = unit_.unit;
    request.selector = selector;
    request.query = query;
    request.size = static_cast<uint16_t>(bytes.size());
    request.data = bytes.data();
    if (Ioctl(UVCIOC_CTRL_QUERY, &request) != 0) {
        const int error = errno;
        log_.Print(messages::kV4l2CallFailed, call, error);
        if (error == ENODEV)
            MarkGone();
        Fail(ExtensionErrorCode(error));
    }
}

size_t V4l2Camera::ExtensionLength(uint8_t selector)
{
    std::vector<uint8_t> length(2, 0);
    ExtensionQuery(selector, UVC_GET_LEN, length, "UVCIOC_CTRL_QUERY(UVC_GET_LEN)");
    return static_cast<size_t>(length[0] | (length[1] << 8));
}

uint8_t V4l2Camera::SelectorFor(int32_t instruction) const
{
    const std::optional<uint8_t> selector = unit_.SelectorOf(instruction);
    FailUnless(selector.has_value(), DVX_ERROR_NOT_SUPPORTED);
    return *selector;
}

void V4l2Camera::SendInstruction(int32_t instruction, const uint8_t* data, size_t length)
{
    const uint8_t selector = SelectorFor(instruction);
    std::lock_guard<std::mutex> oneRequest(extensionMutex_);
    std::vector<uint8_t> bytes = FitToControl(data, length, ExtensionLength(selector));
    ExtensionQuery(selector, UVC_SET_CUR, bytes, "UVCIOC_CTRL_QUERY(UVC_SET_CUR)");
}

void V4l2Camera::ReceiveInstruction(int32_t instruction, uint8_t* data, size_t length)
{
    const uint8_t selector = SelectorFor(instruction);
    std::lock_guard<std::mutex> oneRequest(extensionMutex_);
    std::vector<uint8_t> answer(ExtensionLength(selector), 0);
    ExtensionQuery(selector, UVC_GET_CUR, answer, "UVCIOC_CTRL_QUERY(UVC_GET_CUR)");
    CopyFromControl(answer, data, length);
}

void V4l2Camera::WatchScanButton(ScanSink sink)
{
    StopScanWatch();
    const std::string node = ScanButtonNode(system_->InputNodes(), camera_.usbDevicePath);
    if (node.empty()) {
        log_.Print(messages::kV4l2NoScanButton, camera_.location.c_str());
        Fail(DVX_ERROR_NOT_SUPPORTED);
    }
    SystemFd fd(system_.get(), system_->Open(node, O_RDONLY | O_NONBLOCK));
    if (!fd.Valid()) {
        const int error = errno;
        log_.Print(messages::kV4l2OpenFailed, node.c_str(), error);
        Fail(error == EACCES ? DVX_ERROR_NOT_SUPPORTED : DVX_ERROR_IO);
    }
    // The button's key must not also type into whatever window has the focus.
    if (system_->Ioctl(fd.Get(), EVIOCGRAB, reinterpret_cast<void*>(1)) != 0)
        log_.Print(messages::kV4l2ScanGrabFailed, errno);
    scanSink_ = std::move(sink);
    scanFd_ = std::move(fd);
    scanning_ = true;
    if (const int error = scanThread_.Start([this] { ScanLoop(scanFd_.Get()); }); error != 0) {
        scanning_ = false;
        scanFd_.Reset();
        log_.Print(messages::kThreadFailed, "V4L2", error);
        Fail(DVX_ERROR_THREAD);
    }
}

void V4l2Camera::ScanLoop(int fd)
{
    input_event events[16];
    while (scanning_) {
        pollfd waiting{fd, POLLIN, 0};
        const int ready = system_->Poll(&waiting, 1, kPollMs);
        if (ready <= 0)
            continue;
        const ssize_t bytes = system_->Read(fd, events, sizeof events);
        if (bytes < 0) {
            if (errno == EAGAIN || errno == EINTR)
                continue;
            return;  // the camera went away with its button
        }
        for (size_t i = 0; i < static_cast<size_t>(bytes) / sizeof(input_event); ++i)
            if (events[i].type == EV_KEY && events[i].value == 1 && scanSink_)
                scanSink_();
    }
}

void V4l2Camera::StopScanWatch()
{
    scanning_ = false;
    scanThread_.Join();
    if (scanFd_.Valid())
        system_->Ioctl(scanFd_.Get(), EVIOCGRAB, static_cast<void*>(nullptr));
    scanFd_.Reset();
}

}  // namespace velm::dvx::v4l2
