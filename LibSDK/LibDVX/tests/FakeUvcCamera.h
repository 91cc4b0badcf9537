// A scripted UVC camera behind the V4L2 back-end's system-call seam, in
// the spirit of the kernel's vimc in user space: udev lists its nodes, and
// open, ioctl, mmap, poll and close on them are answered as uvcvideo and
// videobuf2 answer them (formats and frame sizes, S_FMT refused while
// buffers are allocated, REQBUFS 0 refused while buffers are mapped, poll
// errors while nothing is queued, ENODEV everywhere once unplugged, the
// extension unit's GET_LEN, SET_CUR and GET_CUR).
//
// Frames come only when a test supplies them, per frame size, so a test
// decides which stream gets which frame; a frame's bytes read
// "FAKE <width>x<height> #<n>". Faults are scripted: a failing QBUF or
// STREAMON, an unplug when a given call arrives, a size whose polls answer
// "nothing" at once. Every call that changes the camera is recorded
// ("S_FMT 1536x1152", "STREAMON", "XU SET_CUR 9/1 7a10a900a7000000").
#ifndef VELM_LIBSDK_LIBDVX_TESTS_FAKEUVCCAMERA_H
#define VELM_LIBSDK_LIBDVX_TESTS_FAKEUVCCAMERA_H

#include "CameraBackend.h"
#include "v4l2/V4l2System.h"

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace velm::dvx::test {

struct FakeDevice {
    std::string devnode = "/dev/video0";
    std::string card = "Fake Camera";
    std::string usbId;
    std::string serial;
    std::string usbDevicePath;
    int interfaceNumber = 0;
    bool capture = true;                         // false: a metadata node
    std::vector<FrameSize> mjpegSizes;           // in the order the driver lists them
    std::vector<FrameSize> yuyvSizes;            // a raw format listed before MJPEG
    bool autoBrightness = false;                 // has V4L2_CID_AUTOBRIGHTNESS
    uint8_t extensionUnit = 0;                   // 0: none
    std::map<uint8_t, uint16_t> controlLengths;  // selector -> GET_LEN of the unit's controls
    std::vector<uint8_t> descriptors;            // what sysfs "descriptors" holds
};

// A camera's USB descriptors: the device, its configuration, an interface
// association, the video control interface (of that number) with an input
// terminal, another vendor's extension unit and the extension unit
// 28f03370-6311-4a2e-ba2c-6890eb334016 at `unitId`, and a streaming
// interface.
std::vector<uint8_t> UvcDescriptors(uint8_t controlInterface, uint8_t unitId);
constexpr const char* kFakeUnitGuid = "28f03370-6311-4a2e-ba2c-6890eb334016";

class FakeUvcCamera : public v4l2::V4l2System {
public:
    FakeUvcCamera() = default;
    ~FakeUvcCamera() override;

    // The bus: a node appears, leaves (every descriptor of it answers
    // ENODEV from then on) or comes back as a new device.
    void Plug(const FakeDevice& device);
    void Unplug(const std::string& devnode);

    // Frames for a stream of that size: `count` more, or as many as it asks.
    void Supply(FrameSize size, int count);
    void SupplyForever(FrameSize size);
    // Polls of a stream of that size with no frame answer "nothing" at once
    // instead of waiting their time-out.
    void Silence(FrameSize size);
    // The next `count` QBUF (of any node) fail with that error.
    void FailQbuf(int count, int error);
    void FailStreamOn(int count, int error);
    // The node is unplugged the moment this call (as recorded) arrives.
    void UnplugOn(const std::string& devnode, const std::string& call);
    // The answer GET_CUR gives for a selector.
    void SetControlAnswer(const std::string& devnode, uint8_t selector, std::vector<uint8_t> answer);

    // The calls of the newest device at that node.
    std::vector<std::string> Calls(const std::string& devnode) const;
    size_t MappedBuffers() const;
    size_t OpenDescriptors() const;
    int32_t ControlValue(const std::string& devnode, uint32_t id) const;
    // Waits (bounded by the tests' patience) until the condition holds on
    // the calls of a node; false on time-out.
    bool WaitForCalls(const std::string& devnode, const std::function<bool(const std::vector<std::string>&)>& done);
    // Waits (bounded the same way) until a condition on the camera's user
    // holds, such as its "gone" flag, which the user sets after its last
    // call: checked again at every change of the camera and every 10 ms.
    bool WaitUntil(const std::function<bool()>& condition);

    // V4l2System
    std::vector<v4l2::UdevVideoNode> VideoNodes() override;
    std::vector<v4l2::InputNodeRecord> InputNodes() override { return {}; }
    std::vector<uint8_t> UsbDescriptors(const std::string& usbDevicePath) override;
    int Open(const std::string& path, int flags) override;
    int Close(int fd) override;
    int Ioctl(int fd, unsigned long request, void* argument) override;
    void* Mmap(size_t length, int fd, off_t offset) override;
    int Munmap(void* address, size_t length) override;
    int Poll(pollfd* fds, nfds_t count, int timeoutMs) override;
    ssize_t Read(int fd, void* buffer, size_t length) override;
    void Rest(int) override {}

private:
    enum class BufferState { Free, Queued, Filled };
    struct Buffer {
        std::vector<uint8_t> memory;
        BufferState state = BufferState::Free;
        uint32_t bytesUsed = 0;
        bool mapped = false;
    };
    struct Node {
        FakeDevice device;
        bool plugged = true;
        uint32_t pixelFormat = 0;
        FrameSize size;
        int owner = -1;  // the descriptor that holds the buffers
        std::vector<Buffer> buffers;
        bool streaming = false;
        uint32_t sequence = 0;
        std::map<uint32_t, int32_t> controls;
        std::map<uint8_t, std::vector<uint8_t>> unitValues;
        std::vector<std::string> calls;
        std::string unplugOn;
    };
    struct Descriptor {
        Node* node = nullptr;
    };

    Node* NodeOf(int fd);
    std::vector<std::string> CallsLocked(const std::string& devnode) const;
    void Record(Node& node, const std::string& call);
    bool FillOne(Node& node);
    int Fail(int error);
    int DoIoctl(Node& node, int fd, unsigned long request, void* argument);
    int SetFormat(Node& node, int fd, void* argument);
    int RequestBuffers(Node& node, int fd, void* argument);
    int QueueBuffer(Node& node, void* argument);
    int DequeueBuffer(Node& node, void* argument);
    int QueryControl(Node& node, void* argument);
    int ExtensionQuery(Node& node, void* argument);
    void ReleaseBuffers(Node& node);

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::unique_ptr<Node>> nodes_;  // unplugged ones stay for their descriptors
    std::map<int, Descriptor> descriptors_;
    int nextFd_ = 100;
    std::map<std::pair<int32_t, int32_t>, int> supply_;  // size -> frames left, -1 forever
    std::set<std::pair<int32_t, int32_t>> silent_;
    int failQbuf_ = 0;
    int qbufError_ = 0;
    int failStreamOn_ = 0;
    int streamOnError_ = 0;
};

}  // namespace velm::dvx::test

#endif  // VELM_LIBSDK_LIBDVX_TESTS_FAKEUVCCAMERA_H
