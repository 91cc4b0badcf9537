#include "v4l2/V4l2Camera.h"

#include "Errors.h"
#include "Messages.h"
#include "v4l2/UvcExtensionUnit.h"
#include "v4l2/V4l2Controls.h"
#include "v4l2/V4l2Enumeration.h"
#include "v4l2/V4l2Io.h"

#include <linux/input.h>
#include <linux/usb/video.h>
#include <linux/uvcvideo.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/mman.h>

#include <chrono>
#include <thread>

namespace velm::dvx::v4l2 {
namespace {

constexpr uint32_t kBufferCount = 4;
// How long a capture or button thread waits before it looks at its stop flag again.
constexpr int kPollMs = 200;
// After an error poll answers at once; this keeps such a loop from spinning.
constexpr auto kErrorPause = std::chrono::milliseconds(20);

int32_t OpenErrorCode(int error)
{
    return error == ENOENT || error == ENODEV || error == ENXIO ? DVX_ERROR_NO_DEVICE : DVX_ERROR_IO;
}

}  // namespace

V4l2Camera::V4l2Camera(const CameraInfo& camera, FrameSize requested, CameraSinks sinks, uint8_t extensionUnit,
                       Log log)
    : camera_(camera), sinks_(std::move(sinks)), extensionUnit_(extensionUnit), log_(log)
{
    fd_.Reset(OpenDevice(camera_.location));
    if (!fd_.Valid()) {
        const int error = errno;
        log_.Print(messages::kV4l2OpenFailed, camera_.location.c_str(), error);
        Fail(OpenErrorCode(error));
    }
    SetFormat(requested);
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
        gone_ = true;
    Fail(error == ENODEV ? DVX_ERROR_NO_DEVICE : code);
}

void V4l2Camera::SetFormat(FrameSize requested)
{
    const FrameSize chosen = camera_.modes.empty() ? requested : ChooseMode(camera_.modes, requested);
    v4l2_format format{};
    format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    format.fmt.pix.width = static_cast<uint32_t>(chosen.width);
    format.fmt.pix.height = static_cast<uint32_t>(chosen.height);
    format.fmt.pix.pixelformat = V4L2_PIX_FMT_MJPEG;
    format.fmt.pix.field = V4L2_FIELD_ANY;
    if (Ioctl(fd_.Get(), VIDIOC_S_FMT, &format) != 0)
        FailCall("VIDIOC_S_FMT", errno, DVX_ERROR_IO);
    if (format.fmt.pix.pixelformat != V4L2_PIX_FMT_MJPEG)
        Fail(DVX_ERROR_NOT_SUPPORTED);
    mode_ = {static_cast<int32_t>(format.fmt.pix.width), static_cast<int32_t>(format.fmt.pix.height)};
}

void V4l2Camera::MapBuffers()
{
    v4l2_requestbuffers request{};
    request.count = kBufferCount;
    request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    request.memory = V4L2_MEMORY_MMAP;
    if (Ioctl(fd_.Get(), VIDIOC_REQBUFS, &request) != 0)
        FailCall("VIDIOC_REQBUFS", errno, DVX_ERROR_IO);
    if (request.count == 0)
        FailCall("VIDIOC_REQBUFS", ENOMEM, DVX_ERROR_OUT_OF_MEMORY);
    for (uint32_t index = 0; index < request.count; ++index) {
        v4l2_buffer buffer{};
        buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buffer.memory = V4L2_MEMORY_MMAP;
        buffer.index = index;
        if (Ioctl(fd_.Get(), VIDIOC_QUERYBUF, &buffer) != 0)
            FailCall("VIDIOC_QUERYBUF", errno, DVX_ERROR_IO);
        void* start = mmap(nullptr, buffer.length, PROT_READ | PROT_WRITE, MAP_SHARED, fd_.Get(), buffer.m.offset);
        if (start == MAP_FAILED)
            FailCall("mmap", errno, DVX_ERROR_OUT_OF_MEMORY);
        buffers_.push_back({start, buffer.length});
        if (Ioctl(fd_.Get(), VIDIOC_QBUF, &buffer) != 0)
            FailCall("VIDIOC_QBUF", errno, DVX_ERROR_IO);
    }
}

void V4l2Camera::UnmapBuffers()
{
    for (const MappedBuffer& buffer : buffers_)
        munmap(buffer.start, buffer.length);
    buffers_.clear();
    v4l2_requestbuffers release{};
    release.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    release.memory = V4L2_MEMORY_MMAP;
    Ioctl(fd_.Get(), VIDIOC_REQBUFS, &release);
}

void V4l2Camera::StartStreaming()
{
    if (streaming_)
        return;
    try {
        MapBuffers();
        int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (Ioctl(fd_.Get(), VIDIOC_STREAMON, &type) != 0)
            FailCall("VIDIOC_STREAMON", errno, DVX_ERROR_IO);
        streaming_ = true;
        if (const int error = captureThread_.Start([this] { CaptureLoop(); }); error != 0) {
            streaming_ = false;
            log_.Print(messages::kThreadFailed, "V4L2", error);
            Fail(DVX_ERROR_THREAD);
        }
    } catch (...) {
        int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        Ioctl(fd_.Get(), VIDIOC_STREAMOFF, &type);
        UnmapBuffers();
        throw;
    }
}

void V4l2Camera::StopStreaming()
{
    if (!streaming_.exchange(false) && !captureThread_.Joinable())
        return;
    captureThread_.Join();
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    Ioctl(fd_.Get(), VIDIOC_STREAMOFF, &type);
    UnmapBuffers();
}

void V4l2Camera::CaptureLoop()
{
    while (streaming_) {
        pollfd waiting{fd_.Get(), POLLIN, 0};
        const int ready = poll(&waiting, 1, kPollMs);
        if (ready == 0 || (ready < 0 && errno == EINTR))
            continue;
        const bool failed = ready < 0 || (waiting.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0;
        if (failed || !DeliverOneFrame()) {
            if (IsGone())
                return;
            std::this_thread::sleep_for(kErrorPause);
        }
    }
}

bool V4l2Camera::DeliverOneFrame()
{
    v4l2_buffer buffer{};
    buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    buffer.memory = V4L2_MEMORY_MMAP;
    if (Ioctl(fd_.Get(), VIDIOC_DQBUF, &buffer) != 0) {
        if (errno == EAGAIN)
            return true;
        if (errno == ENODEV && !gone_.exchange(true))
            log_.Print(messages::kV4l2Gone, camera_.location.c_str());
        return false;
    }
    const bool usable = (buffer.flags & V4L2_BUF_FLAG_ERROR) == 0 && buffer.bytesused > 0 &&
                        buffer.index < buffers_.size() && buffer.bytesused <= buffers_[buffer.index].length;
    if (usable && sinks_.frame) {
        EncodedImage frame{mode_.width, mode_.height, static_cast<const uint8_t*>(buffers_[buffer.index].start),
                           buffer.bytesused};
        sinks_.frame(frame);
    }
    return Ioctl(fd_.Get(), VIDIOC_QBUF, &buffer) == 0;
}

bool V4l2Camera::IsGone() const
{
    if (gone_)
        return true;
    // An unplugged camera's node answers every request with ENODEV.
    v4l2_capability capability{};
    if (Ioctl(fd_.Get(), VIDIOC_QUERYCAP, &capability) != 0 && errno == ENODEV && !gone_.exchange(true))
        log_.Print(messages::kV4l2Gone, camera_.location.c_str());
    return gone_;
}

ControlRange V4l2Camera::Range(PictureControl control)
{
    v4l2_queryctrl query{};
    query.id = ControlId(control);
    if (Ioctl(fd_.Get(), VIDIOC_QUERYCTRL, &query) != 0) {
        if (errno == EINVAL)
            Fail(DVX_ERROR_CONTROL_UNSUPPORTED);
        FailCall("VIDIOC_QUERYCTRL", errno, DVX_ERROR_IO);
    }
    const std::optional<ControlRange> range = RangeFromQuery(query);
    FailUnless(range.has_value(), DVX_ERROR_CONTROL_UNSUPPORTED);
    return *range;
}

bool V4l2Camera::HasControl(uint32_t id)
{
    v4l2_queryctrl query{};
    query.id = id;
    return id != 0 && Ioctl(fd_.Get(), VIDIOC_QUERYCTRL, &query) == 0 && RangeFromQuery(query).has_value();
}

void V4l2Camera::SetControl(uint32_t id, int32_t value, const char* call)
{
    v4l2_control setting{};
    setting.id = id;
    setting.value = value;
    if (Ioctl(fd_.Get(), VIDIOC_S_CTRL, &setting) != 0)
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
    request.unit = extensionUnit_;
    request.selector = selector;
    request.query = query;
    request.size = static_cast<uint16_t>(bytes.size());
    request.data = bytes.data();
    if (Ioctl(fd_.Get(), UVCIOC_CTRL_QUERY, &request) != 0) {
        const int error = errno;
        log_.Print(messages::kV4l2CallFailed, call, error);
        if (error == ENODEV)
            gone_ = true;
        Fail(ExtensionErrorCode(error));
    }
}

size_t V4l2Camera::ExtensionLength(uint8_t selector)
{
    std::vector<uint8_t> length(2, 0);
    ExtensionQuery(selector, UVC_GET_LEN, length, "UVCIOC_CTRL_QUERY(UVC_GET_LEN)");
    return static_cast<size_t>(length[0] | (length[1] << 8));
}

void V4l2Camera::SendInstruction(int32_t instruction, const uint8_t* data, size_t length)
{
    const std::optional<uint8_t> selector = ExtensionSelector(instruction);
    FailUnless(selector.has_value(), DVX_ERROR_NOT_SUPPORTED);
    std::lock_guard<std::mutex> oneRequest(extensionMutex_);
    std::vector<uint8_t> bytes = FitToControl(data, length, ExtensionLength(*selector));
    ExtensionQuery(*selector, UVC_SET_CUR, bytes, "UVCIOC_CTRL_QUERY(UVC_SET_CUR)");
}

void V4l2Camera::ReceiveInstruction(int32_t instruction, uint8_t* data, size_t length)
{
    const std::optional<uint8_t> selector = ExtensionSelector(instruction);
    FailUnless(selector.has_value(), DVX_ERROR_NOT_SUPPORTED);
    std::lock_guard<std::mutex> oneRequest(extensionMutex_);
    std::vector<uint8_t> answer(ExtensionLength(*selector), 0);
    ExtensionQuery(*selector, UVC_GET_CUR, answer, "UVCIOC_CTRL_QUERY(UVC_GET_CUR)");
    CopyFromControl(answer, data, length);
}

void V4l2Camera::WatchScanButton(ScanSink sink)
{
    StopScanWatch();
    const std::string node = ScanButtonNode(ReadInputNodes(), camera_.usbDevicePath);
    if (node.empty()) {
        log_.Print(messages::kV4l2NoScanButton, camera_.location.c_str());
        Fail(DVX_ERROR_NOT_SUPPORTED);
    }
    FileDescriptor fd(open(node.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd.Valid()) {
        const int error = errno;
        log_.Print(messages::kV4l2OpenFailed, node.c_str(), error);
        Fail(error == EACCES ? DVX_ERROR_NOT_SUPPORTED : DVX_ERROR_IO);
    }
    // The button's key must not also type into whatever window has the focus.
    if (Ioctl(fd.Get(), EVIOCGRAB, reinterpret_cast<void*>(1)) != 0)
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
        const int ready = poll(&waiting, 1, kPollMs);
        if (ready <= 0)
            continue;
        const ssize_t bytes = read(fd, events, sizeof events);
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
        Ioctl(scanFd_.Get(), EVIOCGRAB, static_cast<void*>(nullptr));
    scanFd_.Reset();
}

}  // namespace velm::dvx::v4l2
