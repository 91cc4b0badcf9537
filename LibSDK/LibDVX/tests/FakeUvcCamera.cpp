/*
 * Emulates a UVC camera for tests behind the V4L2 system-call seam. Plug adds a node with a
 * default format, Open hands out descriptors that point at it, and Ioctl routes requests to the
 * helpers through DoIoctl. The usual order is S_FMT, REQBUFS, QUERYBUF and Mmap, QBUF, STREAMON,
 * then Poll and DQBUF. Poll is where frames are made, from the per-size supply a test sets. One
 * mutex guards all state, and the condition variable is notified on each change so that waiting
 * polls and test waits re-check.
 */
#include "FakeUvcCamera.h"

#include "DvxTestSupport.h"

#include <linux/usb/video.h>
#include <linux/uvcvideo.h>
#include <linux/videodev2.h>
#include <sys/mman.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace velm::dvx::test {
namespace {

// The size of each buffer, also reported as sizeimage by S_FMT.
constexpr size_t kBufferBytes = 64 * 1024;
// Spaces the mmap offsets: QUERYBUF gives buffer i the offset i * kOffsetStep, and Mmap divides by
// it to find the buffer, so buffer 2 maps at 0x200000.
constexpr off_t kOffsetStep = 0x100000;
// REQBUFS lowers larger counts to this and writes the granted count back.
constexpr uint32_t kMostBuffers = 8;

// A width/height pair, so sizes can key the ordered supply map and the silent set.
std::pair<int32_t, int32_t> Key(FrameSize size)
{
    return {size.width, size.height};
}

// Gives "640x480" for a 640 by 480 size; used in recorded calls and in frame contents.
std::string SizeText(FrameSize size)
{
    return std::to_string(size.width) + "x" + std::to_string(size.height);
}

// Ids other than the three controls a node holds are named by their decimal value.
std::string ControlName(uint32_t id)
{
    switch (id) {
    case V4L2_CID_BRIGHTNESS:
        return "brightness";
    case V4L2_CID_CONTRAST:
        return "contrast";
    case V4L2_CID_AUTOBRIGHTNESS:
        return "autobrightness";
    default:
        return std::to_string(id);
    }
}

// Two lowercase digits per byte, so {0x7a, 0x10} gives "7a10"; digits holds two characters and the
// terminator snprintf writes.
std::string Hex(const uint8_t* bytes, size_t length)
{
    std::string text;
    char digits[3];
    for (size_t i = 0; i < length; ++i) {
        std::snprintf(digits, sizeof digits, "%02x", bytes[i]);
        text += digits;
    }
    return text;
}

}  // namespace

// Joins the fixed device descriptor with the parts in the order listed in parts; only
// controlInterface and unitId vary, placed in the control interface part and the vendor unit part.
std::vector<uint8_t> UvcDescriptors(uint8_t controlInterface, uint8_t unitId)
{
    std::vector<uint8_t> bytes = {18,   0x01, 0x00, 0x02, 0xEF, 0x02, 0x01, 0x40, 0x05,
                                  0x01, 0x06, 0x01, 0x00, 0x01, 0x01, 0x02, 0x03, 0x01};
    const std::vector<uint8_t> configuration = {9, 0x02, 0x00, 0x00, 0x02, 0x01, 0x00, 0x80, 0xFA};
    const std::vector<uint8_t> association = {8, 0x0B, 0x00, 0x02, 0x0E, 0x03, 0x00, 0x02};
    const std::vector<uint8_t> control = {9, 0x04, controlInterface, 0x00, 0x01, 0x0E, 0x01, 0x00, 0x02};
    const std::vector<uint8_t> terminal = {18,   0x24, 0x02, 0x01, 0x01, 0x02, 0x00, 0x00, 0x00,
                                           0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00};
    std::vector<uint8_t> otherUnit = {27, 0x24, 0x06, 0x03};
    for (int i = 0; i < 16; ++i)
        otherUnit.push_back(static_cast<uint8_t>(0x10 + i));
    otherUnit.insert(otherUnit.end(), {0x01, 0x01, 0x01, 0x02, 0x01, 0x00, 0x00});
    // kFakeUnitGuid as the descriptor holds it.
    std::vector<uint8_t> vendorUnit = {27,   0x24, 0x06, unitId, 0x70, 0x33, 0xF0, 0x28, 0x11, 0x63,
                                       0x2E, 0x4A, 0xBA, 0x2C,   0x68, 0x90, 0xEB, 0x33, 0x40, 0x16};
    vendorUnit.insert(vendorUnit.end(), {0x04, 0x01, 0x03, 0x02, 0x0F, 0x00, 0x00});
    const std::vector<uint8_t> streaming = {9, 0x04, 0x01, 0x00, 0x01, 0x0E, 0x02, 0x00, 0x00};
    // The order of this list is the order of the descriptors in the result.
    const std::vector<const std::vector<uint8_t>*> parts = {&configuration, &association, &control,  &terminal,
                                                            &otherUnit,     &vendorUnit,  &streaming};
    for (const std::vector<uint8_t>* part : parts)
        bytes.insert(bytes.end(), part->begin(), part->end());
    return bytes;
}

FakeUvcCamera::~FakeUvcCamera() = default;

// Always appends a new node, even when one already sits at the same devnode; lookups that scan
// from the back then find the newest. The default format is MJPEG if the device lists MJPEG sizes,
// otherwise YUYV, at the first size listed, or a default FrameSize when neither list has sizes.
void FakeUvcCamera::Plug(const FakeDevice& device)
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto node = std::make_unique<Node>();
    node->device = device;
    node->pixelFormat = device.mjpegSizes.empty() ? V4L2_PIX_FMT_YUYV : V4L2_PIX_FMT_MJPEG;
    node->size = device.mjpegSizes.empty() ? (device.yuyvSizes.empty() ? FrameSize{} : device.yuyvSizes.front())
                                           : device.mjpegSizes.front();
    node->controls = {{V4L2_CID_BRIGHTNESS, 0}, {V4L2_CID_CONTRAST, 32}, {V4L2_CID_AUTOBRIGHTNESS, 1}};
    nodes_.push_back(std::move(node));
    changed_.notify_all();
}

// Marks every node at that devnode unplugged but keeps it, so descriptors already open on it still
// resolve and answer ENODEV.
void FakeUvcCamera::Unplug(const std::string& devnode)
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& node : nodes_)
        if (node->device.devnode == devnode)
            node->plugged = false;
    changed_.notify_all();
}

// A size already set to forever (-1) stays forever; otherwise count is added to the frames left.
void FakeUvcCamera::Supply(FrameSize size, int count)
{
    std::lock_guard<std::mutex> lock(mutex_);
    int& left = supply_[Key(size)];
    if (left >= 0)
        left += count;
    changed_.notify_all();
}

void FakeUvcCamera::SupplyForever(FrameSize size)
{
    std::lock_guard<std::mutex> lock(mutex_);
    supply_[Key(size)] = -1;
    changed_.notify_all();
}

void FakeUvcCamera::Silence(FrameSize size)
{
    std::lock_guard<std::mutex> lock(mutex_);
    silent_.insert(Key(size));
    changed_.notify_all();
}

// The countdown is shared by all nodes and is consumed before a QBUF's own checks.
void FakeUvcCamera::FailQbuf(int count, int error)
{
    std::lock_guard<std::mutex> lock(mutex_);
    failQbuf_ = count;
    qbufError_ = error;
}

void FakeUvcCamera::FailStreamOn(int count, int error)
{
    std::lock_guard<std::mutex> lock(mutex_);
    failStreamOn_ = count;
    streamOnError_ = error;
}

void FakeUvcCamera::UnplugOn(const std::string& devnode, const std::string& call)
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& node : nodes_)
        if (node->device.devnode == devnode && node->plugged)
            node->unplugOn = call;
}

void FakeUvcCamera::SetControlAnswer(const std::string& devnode, uint8_t selector, std::vector<uint8_t> answer)
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& node : nodes_)
        if (node->device.devnode == devnode && node->plugged)
            node->unitValues[selector] = answer;
}

// Finds the newest node at that devnode, so calls made before a replug are not returned.
std::vector<std::string> FakeUvcCamera::Calls(const std::string& devnode) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return CallsLocked(devnode);
}

// Counts the mapped buffers of all nodes, unplugged ones included.
size_t FakeUvcCamera::MappedBuffers() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    size_t mapped = 0;
    for (const auto& node : nodes_)
        mapped += std::count_if(node->buffers.begin(), node->buffers.end(), [](const Buffer& b) { return b.mapped; });
    return mapped;
}

size_t FakeUvcCamera::OpenDescriptors() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return descriptors_.size();
}

// Scans newest first; controls.at throws std::out_of_range for an id outside the three seeded by
// Plug.
int32_t FakeUvcCamera::ControlValue(const std::string& devnode, uint32_t id) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = nodes_.rbegin(); it != nodes_.rend(); ++it)
        if ((*it)->device.devnode == devnode)
            return (*it)->controls.at(id);
    return 0;
}

// The predicate runs under the mutex on each notification, so it sees the calls list in a
// consistent state.
bool FakeUvcCamera::WaitForCalls(const std::string& devnode,
                                 const std::function<bool(const std::vector<std::string>&)>& done)
{
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, kPatience, [&] { return done(CallsLocked(devnode)); });
}

// The condition is evaluated without the mutex held, so it may itself call the camera's locking
// accessors without deadlocking on the non-recursive mutex; the 10 ms wait bounds how long a
// change outside the camera goes unseen.
bool FakeUvcCamera::WaitUntil(const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait_for(lock, std::chrono::milliseconds(10));
    }
    return true;
}

// Only plugged nodes are listed, which is how an unplug disappears from enumeration.
std::vector<v4l2::UdevVideoNode> FakeUvcCamera::VideoNodes()
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<v4l2::UdevVideoNode> nodes;
    for (const auto& node : nodes_)
        if (node->plugged)
            nodes.push_back({node->device.devnode, node->device.usbId, node->device.serial, node->device.usbDevicePath,
                             node->device.interfaceNumber});
    return nodes;
}

// An empty path matches nothing, even a node whose path is also empty.
std::vector<uint8_t> FakeUvcCamera::UsbDescriptors(const std::string& usbDevicePath)
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& node : nodes_)
        if (node->plugged && !usbDevicePath.empty() && node->device.usbDevicePath == usbDevicePath)
            return node->device.descriptors;
    return {};
}

// Callers must already hold mutex_.
std::vector<std::string> FakeUvcCamera::CallsLocked(const std::string& devnode) const
{
    for (auto it = nodes_.rbegin(); it != nodes_.rend(); ++it)
        if ((*it)->device.devnode == devnode)
            return (*it)->calls;
    return {};
}

FakeUvcCamera::Node* FakeUvcCamera::NodeOf(int fd)
{
    auto found = descriptors_.find(fd);
    return found == descriptors_.end() ? nullptr : found->second.node;
}

// The triggering call is recorded first and then unplugs the node, so it appears in the calls
// list; Ioctl then turns that call's success into ENODEV.
void FakeUvcCamera::Record(Node& node, const std::string& call)
{
    node.calls.push_back(call);
    if (!node.unplugOn.empty() && call == node.unplugOn)
        node.plugged = false;
    changed_.notify_all();
}

// Reports failure the way a system call does: errno is set and -1 returned.
int FakeUvcCamera::Fail(int error)
{
    errno = error;
    return -1;
}

int FakeUvcCamera::Open(const std::string& path, int)
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = nodes_.rbegin(); it != nodes_.rend(); ++it) {
        if ((*it)->device.devnode != path || !(*it)->plugged)
            continue;
        // Descriptors count up from nextFd_ and are never reused, so the first open returns 100.
        const int fd = nextFd_++;
        descriptors_[fd] = {it->get()};
        Record(**it, "open");
        return fd;
    }
    return Fail(ENOENT);
}

int FakeUvcCamera::Close(int fd)
{
    std::lock_guard<std::mutex> lock(mutex_);
    Node* node = NodeOf(fd);
    if (node == nullptr)
        return Fail(EBADF);
    // Only the descriptor holding the buffers stops streaming and releases them; closing any other
    // descriptor of the node leaves them alone.
    if (node->owner == fd) {
        node->streaming = false;
        node->owner = -1;
        ReleaseBuffers(*node);
    }
    descriptors_.erase(fd);
    Record(*node, "close");
    return 0;
}

// When any buffer is still mapped the whole vector is kept, only reset to Free, so the addresses a
// user mapped stay valid; with none mapped the buffers are dropped.
void FakeUvcCamera::ReleaseBuffers(Node& node)
{
    // Mapped memory stays valid until it is unmapped, as the kernel's does.
    const bool mapped = std::any_of(node.buffers.begin(), node.buffers.end(), [](const Buffer& b) { return b.mapped; });
    if (!mapped)
        node.buffers.clear();
    for (Buffer& buffer : node.buffers)
        buffer.state = BufferState::Free;
}

// Turns the first queued buffer into a filled frame when its size has frames left, so frame #n
// goes to the lowest queued index. Example: with two frames supplied for 640x480, it writes "FAKE
// 640x480 #0" and leaves one frame in the supply. A count of -1 is never decremented.
bool FakeUvcCamera::FillOne(Node& node)
{
    auto supply = supply_.find(Key(node.size));
    if (supply == supply_.end() || supply->second == 0)
        return false;
    for (Buffer& buffer : node.buffers) {
        if (buffer.state != BufferState::Queued)
            continue;
        const std::string content = "FAKE " + SizeText(node.size) + " #" + std::to_string(node.sequence++);
        std::memcpy(buffer.memory.data(), content.data(), content.size());
        buffer.bytesUsed = static_cast<uint32_t>(content.size());
        buffer.state = BufferState::Filled;
        if (supply->second > 0)
            --supply->second;
        return true;
    }
    return false;
}

// Only single-descriptor polls are emulated; anything else is EINVAL before the mutex is taken.
int FakeUvcCamera::Poll(pollfd* fds, nfds_t count, int timeoutMs)
{
    if (count != 1)
        return Fail(EINVAL);
    std::unique_lock<std::mutex> lock(mutex_);
    // The checks run in a fixed order: an unknown descriptor gives POLLNVAL, an unplugged node
    // POLLERR|POLLHUP, a stopped stream POLLERR, an already filled buffer POLLIN, and no queued
    // buffer POLLERR. Only then is a new frame made from the supply.
    const auto check = [&]() -> short {
        Node* node = NodeOf(fds[0].fd);
        if (node == nullptr)
            return POLLNVAL;
        if (!node->plugged)
            return POLLERR | POLLHUP;
        if (!node->streaming)
            return POLLERR;
        const auto has = [&](BufferState state) {
            return std::any_of(node->buffers.begin(), node->buffers.end(),
                               [&](const Buffer& b) { return b.state == state; });
        };
        if (has(BufferState::Filled))
            return POLLIN;
        if (!has(BufferState::Queued))
            return POLLERR;
        return FillOne(*node) ? POLLIN : 0;
    };
    short events = check();
    Node* node = NodeOf(fds[0].fd);
    // Silence depends on the node's current size, so a size set by a later S_FMT changes whether
    // polls wait.
    const bool silent = node != nullptr && silent_.count(Key(node->size)) != 0;
    // Each notification, such as one from Supply or QBUF, re-runs check until an event appears or
    // timeoutMs passes; a silenced size returns 0 at once.
    if (events == 0 && !silent)
        changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return (events = check()) != 0; });
    fds[0].revents = events;
    return events != 0 ? 1 : 0;
}

// Only mmap streaming is emulated, so read always fails.
ssize_t FakeUvcCamera::Read(int, void*, size_t)
{
    return Fail(EINVAL);
}

void* FakeUvcCamera::Mmap(size_t length, int fd, off_t offset)
{
    std::lock_guard<std::mutex> lock(mutex_);
    Node* node = NodeOf(fd);
    if (node == nullptr) {
        errno = EBADF;
        return MAP_FAILED;
    }
    // Offsets that are not a multiple of kOffsetStep, an index past the buffers, or a length other
    // than the buffer's size are refused; an unplugged node reports ENODEV instead of EINVAL.
    const size_t index = static_cast<size_t>(offset / kOffsetStep);
    if (!node->plugged || offset % kOffsetStep != 0 || index >= node->buffers.size() ||
        length != node->buffers[index].memory.size()) {
        errno = node->plugged ? EINVAL : ENODEV;
        return MAP_FAILED;
    }
    node->buffers[index].mapped = true;
    return node->buffers[index].memory.data();
}

// Searches every node, since buffers of an unplugged node can still be unmapped.
int FakeUvcCamera::Munmap(void* address, size_t length)
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& node : nodes_)
        for (Buffer& buffer : node->buffers)
            if (buffer.mapped && buffer.memory.data() == address && buffer.memory.size() == length) {
                buffer.mapped = false;
                return 0;
            }
    return Fail(EINVAL);
}

int FakeUvcCamera::Ioctl(int fd, unsigned long request, void* argument)
{
    std::lock_guard<std::mutex> lock(mutex_);
    Node* node = NodeOf(fd);
    if (node == nullptr)
        return Fail(EBADF);
    if (!node->plugged)
        return Fail(ENODEV);
    const int result = DoIoctl(*node, fd, request, argument);
    // An UnplugOn trigger inside DoIoctl unplugs the node mid-call, so a success is reported as
    // ENODEV; failures keep their own errno.
    if (result == 0 && !node->plugged)
        return Fail(ENODEV);  // unplugged as the call arrived
    return result;
}

int FakeUvcCamera::DoIoctl(Node& node, int fd, unsigned long request, void* argument)
{
    switch (request) {
    case VIDIOC_QUERYCAP: {
        auto* capability = static_cast<v4l2_capability*>(argument);
        *capability = {};
        std::snprintf(reinterpret_cast<char*>(capability->driver), sizeof capability->driver, "uvcvideo");
        std::snprintf(reinterpret_cast<char*>(capability->card), sizeof capability->card, "%s",
                      node.device.card.c_str());
        // device_caps tells a video node from a metadata node, while capabilities always holds
        // both kinds, as for the whole device.
        capability->device_caps =
            (node.device.capture ? V4L2_CAP_VIDEO_CAPTURE : V4L2_CAP_META_CAPTURE) | V4L2_CAP_STREAMING;
        capability->capabilities =
            V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_META_CAPTURE | V4L2_CAP_STREAMING | V4L2_CAP_DEVICE_CAPS;
        return 0;
    }
    case VIDIOC_ENUM_FMT: {
        auto* format = static_cast<v4l2_fmtdesc*>(argument);
        std::vector<uint32_t> formats;
        if (!node.device.yuyvSizes.empty())
            formats.push_back(V4L2_PIX_FMT_YUYV);
        if (!node.device.mjpegSizes.empty())
            formats.push_back(V4L2_PIX_FMT_MJPEG);
        // YUYV is listed before MJPEG; with both present, index 0 is YUYV, index 1 MJPEG and index
        // 2 EINVAL. Metadata nodes fail at every index.
        if (!node.device.capture || format->index >= formats.size())
            return Fail(EINVAL);
        format->pixelformat = formats[format->index];
        return 0;
    }
    case VIDIOC_ENUM_FRAMESIZES: {
        auto* size = static_cast<v4l2_frmsizeenum*>(argument);
        const std::vector<FrameSize>& sizes =
            size->pixel_format == V4L2_PIX_FMT_MJPEG ? node.device.mjpegSizes : node.device.yuyvSizes;
        // A pixel format other than MJPEG or YUYV is refused even though the ternary above picked
        // the YUYV list for it.
        if (size->index >= sizes.size() ||
            (size->pixel_format != V4L2_PIX_FMT_MJPEG && size->pixel_format != V4L2_PIX_FMT_YUYV))
            return Fail(EINVAL);
        size->type = V4L2_FRMSIZE_TYPE_DISCRETE;
        size->discrete.width = static_cast<uint32_t>(sizes[size->index].width);
        size->discrete.height = static_cast<uint32_t>(sizes[size->index].height);
        return 0;
    }
    case VIDIOC_S_FMT:
        return SetFormat(node, fd, argument);
    // Reports the node's current format, which before any S_FMT is the default chosen by Plug.
    case VIDIOC_G_FMT: {
        auto* format = static_cast<v4l2_format*>(argument);
        format->fmt.pix.width = static_cast<uint32_t>(node.size.width);
        format->fmt.pix.height = static_cast<uint32_t>(node.size.height);
        format->fmt.pix.pixelformat = node.pixelFormat;
        return 0;
    }
    case VIDIOC_REQBUFS:
        return RequestBuffers(node, fd, argument);
    case VIDIOC_QUERYBUF: {
        auto* buffer = static_cast<v4l2_buffer*>(argument);
        // Only the descriptor that made the REQBUFS may query buffers.
        if (node.owner != fd || buffer->index >= node.buffers.size())
            return Fail(EINVAL);
        buffer->length = static_cast<uint32_t>(node.buffers[buffer->index].memory.size());
        buffer->m.offset = static_cast<uint32_t>(buffer->index * kOffsetStep);
        return 0;
    }
    case VIDIOC_QBUF:
        // QBUF and DQBUF from a descriptor other than the owner fail with EBUSY.
        return node.owner == fd ? QueueBuffer(node, argument) : Fail(EBUSY);
    case VIDIOC_DQBUF:
        return node.owner == fd ? DequeueBuffer(node, argument) : Fail(EBUSY);
    case VIDIOC_STREAMON:
        // The owner must hold buffers; a scripted failure is counted down before streaming starts
        // and is not recorded.
        if (node.owner != fd || node.buffers.empty())
            return Fail(EINVAL);
        if (failStreamOn_ > 0) {
            --failStreamOn_;
            return Fail(streamOnError_);
        }
        node.streaming = true;
        Record(node, "STREAMON");
        return 0;
    case VIDIOC_STREAMOFF:
        if (node.owner != fd)
            return Fail(EINVAL);
        node.streaming = false;
        // Stopping returns every buffer to Free, so filled frames not yet dequeued are dropped.
        for (Buffer& buffer : node.buffers)
            buffer.state = BufferState::Free;
        Record(node, "STREAMOFF");
        return 0;
    case VIDIOC_QUERYCTRL:
        return QueryControl(node, argument);
    case VIDIOC_S_CTRL: {
        auto* control = static_cast<v4l2_control*>(argument);
        // Plug seeds autobrightness in every node, so the device flag decides whether it may be
        // set. A success is recorded, for example "S_CTRL brightness=10".
        if (node.controls.count(control->id) == 0 ||
            (control->id == V4L2_CID_AUTOBRIGHTNESS && !node.device.autoBrightness))
            return Fail(EINVAL);
        node.controls[control->id] = control->value;
        Record(node, "S_CTRL " + ControlName(control->id) + "=" + std::to_string(control->value));
        return 0;
    }
    case UVCIOC_CTRL_QUERY:
        return ExtensionQuery(node, argument);
    default:
        return Fail(ENOTTY);
    }
}

// Picks the pixel format and the offered size nearest to the one asked for, writes them back into
// the request and records "S_FMT WxH".
int FakeUvcCamera::SetFormat(Node& node, int fd, void* argument)
{
    auto* format = static_cast<v4l2_format*>(argument);
    if (!node.device.capture)
        return Fail(EINVAL);
    // The refusal needs an owner: once the owner closes with buffers still mapped, owner is -1 and
    // the format may change again.
    if (!node.buffers.empty() && node.owner >= 0)
        return Fail(EBUSY);  // as videobuf2: no format change while buffers are allocated
    const bool mjpeg = format->fmt.pix.pixelformat == V4L2_PIX_FMT_MJPEG && !node.device.mjpegSizes.empty();
    const bool yuyv = format->fmt.pix.pixelformat == V4L2_PIX_FMT_YUYV && !node.device.yuyvSizes.empty();
    // An unsupported or unlisted format falls back to MJPEG if the device has MJPEG sizes,
    // otherwise YUYV.
    const uint32_t pixelFormat = mjpeg || yuyv
                                     ? format->fmt.pix.pixelformat
                                     : (node.device.mjpegSizes.empty() ? V4L2_PIX_FMT_YUYV : V4L2_PIX_FMT_MJPEG);
    const std::vector<FrameSize>& sizes =
        pixelFormat == V4L2_PIX_FMT_MJPEG ? node.device.mjpegSizes : node.device.yuyvSizes;
    // The driver takes the offered size nearest to the one asked for.
    const auto distance = [&](const FrameSize& size) {
        return std::abs(size.width - static_cast<int32_t>(format->fmt.pix.width)) +
               std::abs(size.height - static_cast<int32_t>(format->fmt.pix.height));
    };
    // With sizes 1920x1080 and 1280x720 and a request for 1300x700, the distances are 1000 and 40,
    // so 1280x720 is chosen; on a tie min_element keeps the earlier size in the driver's list.
    const FrameSize chosen = *std::min_element(
        sizes.begin(), sizes.end(), [&](const FrameSize& a, const FrameSize& b) { return distance(a) < distance(b); });
    node.pixelFormat = pixelFormat;
    node.size = chosen;
    format->fmt.pix.width = static_cast<uint32_t>(chosen.width);
    format->fmt.pix.height = static_cast<uint32_t>(chosen.height);
    format->fmt.pix.pixelformat = pixelFormat;
    format->fmt.pix.sizeimage = static_cast<uint32_t>(kBufferBytes);
    (void)fd;
    Record(node, "S_FMT " + SizeText(chosen));
    return 0;
}

int FakeUvcCamera::RequestBuffers(Node& node, int fd, void* argument)
{
    auto* request = static_cast<v4l2_requestbuffers*>(argument);
    if (request->type != V4L2_BUF_TYPE_VIDEO_CAPTURE || request->memory != V4L2_MEMORY_MMAP)
        return Fail(EINVAL);
    // Another descriptor already holding buffers gets EBUSY.
    if (node.owner >= 0 && node.owner != fd)
        return Fail(EBUSY);
    const bool mapped = std::any_of(node.buffers.begin(), node.buffers.end(), [](const Buffer& b) { return b.mapped; });
    if (node.streaming || (!node.buffers.empty() && mapped))
        return Fail(EBUSY);  // as videobuf2: buffers in use are not freed
    node.buffers.clear();
    // A count of 0 frees the buffers and gives up ownership, so another descriptor may request
    // them next.
    if (request->count == 0) {
        node.owner = -1;
        Record(node, "REQBUFS 0");
        return 0;
    }
    request->count = std::min(request->count, kMostBuffers);
    node.buffers.resize(request->count);
    for (Buffer& buffer : node.buffers)
        buffer.memory.assign(kBufferBytes, 0);
    // Whoever requests buffers becomes the owner, and only the owner may query, queue, dequeue or
    // stream.
    node.owner = fd;
    Record(node, "REQBUFS " + std::to_string(request->count));
    return 0;
}

int FakeUvcCamera::QueueBuffer(Node& node, void* argument)
{
    auto* buffer = static_cast<v4l2_buffer*>(argument);
    // The scripted failure comes before the index and state checks, so it is consumed even by a
    // QBUF that would have failed anyway.
    if (failQbuf_ > 0) {
        --failQbuf_;
        return Fail(qbufError_);
    }
    // Only a Free buffer may be queued; queuing it twice without a dequeue is EINVAL.
    if (buffer->index >= node.buffers.size() || node.buffers[buffer->index].state != BufferState::Free)
        return Fail(EINVAL);
    node.buffers[buffer->index].state = BufferState::Queued;
    // Wakes a waiting Poll so that it can fill the newly queued buffer.
    changed_.notify_all();
    return 0;
}

int FakeUvcCamera::DequeueBuffer(Node& node, void* argument)
{
    auto* buffer = static_cast<v4l2_buffer*>(argument);
    if (!node.streaming)
        return Fail(EINVAL);
    // Hands back the lowest-index filled buffer, which is not necessarily the one filled first;
    // with none filled it gives EAGAIN, as a non-blocking dequeue does.
    for (uint32_t index = 0; index < node.buffers.size(); ++index) {
        Buffer& candidate = node.buffers[index];
        if (candidate.state != BufferState::Filled)
            continue;
        candidate.state = BufferState::Free;
        buffer->index = index;
        buffer->bytesused = candidate.bytesUsed;
        buffer->flags = V4L2_BUF_FLAG_MAPPED | V4L2_BUF_FLAG_DONE;
        return 0;
    }
    return Fail(EAGAIN);
}

int FakeUvcCamera::QueryControl(Node& node, void* argument)
{
    // The reply is cleared and the asked id kept, so fields not set below read as zero.
    auto* query = static_cast<v4l2_queryctrl*>(argument);
    const uint32_t id = query->id;
    *query = {};
    query->id = id;
    if (id == V4L2_CID_BRIGHTNESS) {
        query->type = V4L2_CTRL_TYPE_INTEGER;
        query->minimum = -64;
        query->maximum = 64;
        query->step = 1;
        query->default_value = 0;
        return 0;
    }
    if (id == V4L2_CID_CONTRAST) {
        query->type = V4L2_CTRL_TYPE_INTEGER;
        query->minimum = 0;
        query->maximum = 95;
        query->step = 1;
        query->default_value = 32;
        return 0;
    }
    // Autobrightness exists only when the device has it; any other id gives EINVAL.
    if (id == V4L2_CID_AUTOBRIGHTNESS && node.device.autoBrightness) {
        query->type = V4L2_CTRL_TYPE_BOOLEAN;  // as uvcvideo lists it
        query->minimum = 0;
        query->maximum = 1;
        query->step = 1;
        query->default_value = 1;
        return 0;
    }
    return Fail(EINVAL);
}

int FakeUvcCamera::ExtensionQuery(Node& node, void* argument)
{
    auto* query = static_cast<uvc_xu_control_query*>(argument);
    // Recorded calls name the control as unit/selector, for example "9/1".
    const std::string where = std::to_string(query->unit) + "/" + std::to_string(query->selector);
    // An unknown unit or selector gives ENOENT before the query kind is looked at.
    if (node.device.extensionUnit == 0 || query->unit != node.device.extensionUnit ||
        node.device.controlLengths.count(query->selector) == 0)
        return Fail(ENOENT);
    const uint16_t length = node.device.controlLengths.at(query->selector);
    switch (query->query) {
    case UVC_GET_LEN:
        if (query->size != 2)
            return Fail(EINVAL);
        // The length goes out little-endian: a length of 10 becomes {0x0A, 0x00}.
        query->data[0] = static_cast<uint8_t>(length & 0xFF);
        query->data[1] = static_cast<uint8_t>(length >> 8);
        Record(node, "XU GET_LEN " + where);
        return 0;
    case UVC_SET_CUR:
        // The size must equal the control's GET_LEN exactly; a failing call is not recorded.
        if (query->size != length)
            return Fail(EINVAL);
        node.unitValues[query->selector].assign(query->data, query->data + length);
        Record(node, "XU SET_CUR " + where + " " + Hex(query->data, length));
        return 0;
    case UVC_GET_CUR: {
        if (query->size != length)
            return Fail(EINVAL);
        // The stored answer, from SET_CUR or SetControlAnswer, is padded with zeros or cut to the
        // control's length; a selector never set reads as all zeros.
        std::vector<uint8_t> answer = node.unitValues[query->selector];
        answer.resize(length, 0);
        std::memcpy(query->data, answer.data(), length);
        Record(node, "XU GET_CUR " + where);
        return 0;
    }
    default:
        return Fail(EINVAL);
    }
}

}  // namespace velm::dvx::test
