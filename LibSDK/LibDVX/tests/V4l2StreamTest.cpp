// The V4L2 back-end's real code against a scripted UVC camera behind the
// system-call seam: streaming through the mmap buffers, the picture
// controls, the vendor unit, the switch to a still's mode and back, an
// unplug mid-stream and mid-still, and buffers that cannot be queued again.
#include "DvxTestSupport.h"
#include "Errors.h"
#include "FakeSoundCard.h"
#include "FakeUvcCamera.h"
#include "Log.h"
#include "platform/tests/TempFolder.h"
#include "v4l2/V4l2Backend.h"
#include "v4l2/V4l2Camera.h"

#include <linux/videodev2.h>

#include <algorithm>

namespace velm::dvx::test {
namespace {

using platform::test::ReadWholeFile;
using platform::test::TempFolder;

// Both sizes are in the fake camera's MJPEG list, so asking for either gets it exactly.
constexpr FrameSize kPreview{1536, 1152};
constexpr FrameSize kStill{4608, 3456};
const char* const kNode = "/dev/video2";

FakeDevice DocumentCamera()
{
    FakeDevice device;
    device.devnode = kNode;
    device.card = "KB52W: KB52W";
    device.usbId = "1d6b:0105";
    device.serial = "SN52W0001";
    device.usbDevicePath = "/sys/devices/usb1/1-2";
    // The document camera offers five MJPEG sizes, unit 9 in its descriptors, and control lengths
    // per selector. Selectors 1 and 2 take 8 bytes, 3 takes 64 and 4 takes 30, which sets how
    // packets are padded or cut.
    device.mjpegSizes = {{4608, 3456}, {3672, 2754}, {1600, 1200}, {1536, 1152}, {640, 480}};
    device.yuyvSizes = {{640, 480}};
    device.extensionUnit = 9;
    device.controlLengths = {{1, 8}, {2, 8}, {3, 64}, {4, 30}};
    device.descriptors = UvcDescriptors(0, 9);
    return device;
}

VendorUnit TableUnit()
{
    VendorUnit unit;
    unit.guid = kFakeUnitGuid;
    // Unit 6 is the fallback id. Since the descriptors hold the GUID at unit 9, the tests expect 9
    // to be used.
    unit.unit = 6;
    unit.selectors = {{10, 1}, {13, 2}, {24, 3}, {29, 4}};
    return unit;
}

// What the camera hands to its sinks.
class Images {
public:
    struct Image {
        FrameSize size;
        std::string text;
    };

    // The first sink takes preview frames, the second stills. Both capture this, so the Images
    // object must outlive the camera. The rig declares images_ before camera_, so camera_ is
    // destroyed first.
    CameraSinks Sinks()
    {
        return {[this](const EncodedImage& image) { Add(frames_, image); },
                [this](const EncodedImage& image) { Add(stills_, image); }};
    }

    // Waits up to kPatience and returns false if fewer images arrived by then.
    bool WaitFrames(size_t count)
    {
        return Wait([&] { return frames_.size() >= count; });
    }
    bool WaitStills(size_t count)
    {
        return Wait([&] { return stills_.size() >= count; });
    }
    // These copy under the lock, because the camera's thread may append while a test reads.
    std::vector<Image> Frames()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return frames_;
    }
    std::vector<Image> Stills()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return stills_;
    }

private:
    void Add(std::vector<Image>& list, const EncodedImage& image)
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // The bytes are kept as text so a test can compare contents such as "FAKE 1536x1152
            // #0".
            list.push_back(
                {{image.width, image.height}, std::string(reinterpret_cast<const char*>(image.data), image.length)});
        }
        // Waiters are woken after the lock is released. Each one rechecks its own condition.
        changed_.notify_all();
    }
    template <class Condition>
    bool Wait(Condition condition)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // wait_for with a predicate checks it after every wake and returns its final value, so a
        // missed notify only costs time.
        return changed_.wait_for(lock, kPatience, condition);
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Image> frames_;
    std::vector<Image> stills_;
};

// Positions of calls in a node's record, for checking their order.
size_t Position(const std::vector<std::string>& calls, const std::string& call, size_t from = 0)
{
    // The start is clamped to the list's size. A call not found gives calls.size(), so absent
    // calls compare as after every present one.
    const auto found =
        std::find(calls.begin() + static_cast<std::ptrdiff_t>(std::min(from, calls.size())), calls.end(), call);
    return static_cast<size_t>(found - calls.begin());
}

size_t Count(const std::vector<std::string>& calls, const std::string& call)
{
    return static_cast<size_t>(std::count(calls.begin(), calls.end(), call));
}

class V4l2Rig : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The log goes to a file in the temporary folder, which LogText reads back.
        log_ = UTK_Log_Create(Utf16Of(folder_ / "dvx.log").c_str());
        fake_->Plug(DocumentCamera());
    }

    void TearDown() override
    {
        // The camera is closed first, so its buffers are unmapped and its node closed before the
        // fake is asked to count them.
        camera_.reset();
        EXPECT_EQ(fake_->MappedBuffers(), 0u);
        EXPECT_EQ(fake_->OpenDescriptors(), 0u);
        UTK_Log_Delete(log_);
    }

    // Opens the document camera through the back-end, as the library does.
    void Open(FrameSize requested = kPreview, VendorUnit unit = TableUnit(), uint8_t optionUnit = 0)
    {
        // The back-end is local to Open, while the camera it opens is kept in camera_.
        v4l2::V4l2Backend backend(fake_, std::make_shared<FakeSoundCard>(), optionUnit, Log(log_));
        const std::vector<CameraInfo> cameras = backend.ListCameras();
        // Only the document camera is plugged, so it is the one listed camera.
        ASSERT_EQ(cameras.size(), 1u);
        CameraFacts facts;
        facts.vendorUnit = unit;
        camera_ = backend.Open(cameras[0], requested, images_.Sinks(), facts);
    }

    std::string LogText() const { return ReadWholeFile(folder_ / "dvx.log"); }
    bool Logged(const std::string& text) const { return LogText().find(text) != std::string::npos; }

    TempFolder folder_;
    UTK_LOG log_ = nullptr;
    // The test and the back-end share one fake, so plugging and scripting from the test reach the
    // back-end.
    std::shared_ptr<FakeUvcCamera> fake_ = std::make_shared<FakeUvcCamera>();
    Images images_;
    std::unique_ptr<dvx::OpenCamera> camera_;
};

TEST_F(V4l2Rig, FramesFlowThroughTheMappedBuffersAndStopReleasesThem)
{
    // 1600x1200, 1536x1152 and larger all cover 1280x960. The smallest covering mode, 1536x1152,
    // is expected.
    Open({1280, 960});  // not offered: the nearest larger mode
    EXPECT_EQ(camera_->Mode(), (FrameSize{1536, 1152}));
    camera_->StartStreaming();
    // More frames than buffers: each buffer went back to the camera.
    fake_->Supply(kPreview, 10);
    ASSERT_TRUE(images_.WaitFrames(10));
    const std::vector<Images::Image> frames = images_.Frames();
    EXPECT_EQ(frames.front().text, "FAKE 1536x1152 #0");
    EXPECT_EQ(frames.back().text, "FAKE 1536x1152 #9");
    EXPECT_EQ(frames.back().size, kPreview);
    EXPECT_EQ(fake_->MappedBuffers(), v4l2::V4l2Camera::kBufferCount);
    camera_->StopStreaming();
    EXPECT_EQ(fake_->MappedBuffers(), 0u);
    const std::vector<std::string> calls = fake_->Calls(kNode);
    EXPECT_LT(Position(calls, "STREAMON"), Position(calls, "STREAMOFF"));
    // The REQBUFS 0 that frees the buffers is searched for only after STREAMOFF, so it must follow
    // the stream's end.
    EXPECT_LT(Position(calls, "STREAMOFF"), Position(calls, "REQBUFS 0", Position(calls, "STREAMOFF")));
    EXPECT_FALSE(camera_->IsGone());
}

TEST_F(V4l2Rig, ControlsReachTheCamera)
{
    // Each pass replugs the camera with or without its own automatic brightness control and opens
    // it again.
    for (const bool automatic : {false, true}) {
        SCOPED_TRACE(automatic ? "with automatic brightness" : "without automatic brightness");
        fake_->Unplug(kNode);
        FakeDevice device = DocumentCamera();
        device.autoBrightness = automatic;
        fake_->Plug(device);
        Open();
        const ControlRange range = camera_->Range(PictureControl::Brightness);
        EXPECT_EQ(range.minimum, -64);
        EXPECT_EQ(range.maximum, 64);
        // 200 is beyond the range's maximum and reaches the camera as 64.
        camera_->SetManual(PictureControl::Brightness, 200);
        EXPECT_EQ(fake_->ControlValue(kNode, V4L2_CID_BRIGHTNESS), 64);
        camera_->SetManual(PictureControl::Contrast, 40);
        EXPECT_EQ(fake_->ControlValue(kNode, V4L2_CID_CONTRAST), 40);
        camera_->SetAutomatic(PictureControl::Contrast);
        EXPECT_EQ(fake_->ControlValue(kNode, V4L2_CID_CONTRAST), 32);  // its default
        camera_->SetAutomatic(PictureControl::Brightness);
        const std::vector<std::string> calls = fake_->Calls(kNode);
        if (automatic) {
            // The camera's own automatic mode: off for a manual value, on again for automatic.
            EXPECT_LT(Position(calls, "S_CTRL autobrightness=0"), Position(calls, "S_CTRL brightness=64"));
            EXPECT_EQ(calls.back(), "S_CTRL autobrightness=1");
        } else {
            EXPECT_EQ(Count(calls, "S_CTRL autobrightness=0"), 0u);
            EXPECT_EQ(calls.back(), "S_CTRL brightness=0");  // its default
        }
        camera_.reset();
    }
}

TEST_F(V4l2Rig, VendorInstructionsGoToTheTablesUnitAndSelectors)
{
    Open();
    const uint8_t takeStill[5] = {0x7A, 0x10, 0xA9, 0x00, 0xA7};
    camera_->SendInstruction(10, takeStill, sizeof takeStill);
    // The scripted answer of selector 4 is only 3 bytes long. The rest of the 30-byte buffer is
    // expected zeroed, so buzzer[29] is 0, not the 0xEE filler.
    fake_->SetControlAnswer(kNode, 4, {0x7A, 0x80, 0x01});
    uint8_t buzzer[30];
    std::fill(std::begin(buzzer), std::end(buzzer), 0xEE);
    camera_->ReceiveInstruction(29, buzzer, sizeof buzzer);
    EXPECT_EQ(buzzer[2], 0x01);
    EXPECT_EQ(buzzer[29], 0x00);
    const std::vector<std::string> calls = fake_->Calls(kNode);
    // The unit the GUID names in the descriptors (9), not the table's fallback id (6).
    EXPECT_NE(Position(calls, "XU SET_CUR 9/1 7a10a900a7000000"), calls.size());
    EXPECT_NE(Position(calls, "XU GET_CUR 9/4"), calls.size());
    EXPECT_TRUE(Logged("vendor instructions of /dev/video2: unit 9, found by its GUID")) << LogText();
    // Number 11 has no selector in the table, so the request fails before reaching the camera.
    EXPECT_EQ(DvxCode([&] { camera_->SendInstruction(11, takeStill, sizeof takeStill); }), DVX_ERROR_NOT_SUPPORTED);
    camera_.reset();

    // A model the table gives no unit: nothing reaches the camera.
    Open(kPreview, VendorUnit{});
    const size_t before = fake_->Calls(kNode).size();
    EXPECT_EQ(DvxCode([&] { camera_->SendInstruction(10, takeStill, sizeof takeStill); }), DVX_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(fake_->Calls(kNode).size(), before);
    camera_.reset();

    // The unit the option names, which this camera does not have.
    Open(kPreview, TableUnit(), 12);
    EXPECT_EQ(DvxCode([&] { camera_->SendInstruction(10, takeStill, sizeof takeStill); }), DVX_ERROR_NOT_SUPPORTED);
}

TEST_F(V4l2Rig, AStillFromTheStreamSwitchesToItsModeAndBack)
{
    Open();
    camera_->StartStreaming();
    fake_->Supply(kPreview, 2);
    ASSERT_TRUE(images_.WaitFrames(2));
    // Only 4608x3456 covers 4000x3000, so it becomes the still's mode.
    camera_->TakeStreamStill({4000, 3000});  // not offered: the nearest larger mode
    // While a still is pending, a second request is refused as busy.
    EXPECT_EQ(DvxCode([&] { camera_->TakeStreamStill(kStill); }), DVX_ERROR_BUSY);
    fake_->Supply(kStill, 1);
    ASSERT_TRUE(images_.WaitStills(1));
    EXPECT_EQ(images_.Stills()[0].size, kStill);
    // Two preview frames came before the still, so it carries number #2.
    EXPECT_EQ(images_.Stills()[0].text, "FAKE 4608x3456 #2");
    fake_->Supply(kPreview, 2);
    ASSERT_TRUE(images_.WaitFrames(4));
    EXPECT_EQ(images_.Frames().back().size, kPreview);
    EXPECT_EQ(images_.Stills().size(), 1u);  // the preview's frames are no stills

    const std::vector<std::string> calls = fake_->Calls(kNode);
    const size_t still = Position(calls, "S_FMT 4608x3456");
    const size_t back = Position(calls, "S_FMT 1536x1152", still);
    ASSERT_LT(still, calls.size());
    ASSERT_LT(back, calls.size());
    // The expected order is: stop the stream, set the still's format, stream again, set the
    // preview's format, stream again.
    EXPECT_LT(Position(calls, "STREAMOFF"), still);
    EXPECT_LT(Position(calls, "STREAMON", still), back);
    EXPECT_LT(Position(calls, "STREAMON", back), calls.size());
    EXPECT_TRUE(Logged("a still from the stream of /dev/video2 at 4608x3456 (asked for 4000x3000)")) << LogText();
    // The next still may be asked for.
    camera_->TakeStreamStill(kStill);
    fake_->Supply(kStill, 1);
    ASSERT_TRUE(images_.WaitStills(2));
}

TEST_F(V4l2Rig, NoFrameAtTheStillsModeGivesNoStillAndThePreviewGoesOn)
{
    Open();
    camera_->StartStreaming();
    // The fake sends nothing at the still's size, so the still can only end by giving up after its
    // polls.
    fake_->Silence(kStill);
    camera_->TakeStreamStill(kStill);
    // Waits until the format is back at the preview's size and the stream has restarted after
    // that.
    ASSERT_TRUE(fake_->WaitForCalls(kNode, [](const std::vector<std::string>& calls) {
        return Position(calls, "S_FMT 1536x1152", Position(calls, "S_FMT 4608x3456")) < calls.size() &&
               Position(calls, "STREAMON", Position(calls, "S_FMT 1536x1152", Position(calls, "S_FMT 4608x3456"))) <
                   calls.size();
    }));
    fake_->Supply(kPreview, 1);
    ASSERT_TRUE(images_.WaitFrames(1));
    EXPECT_TRUE(images_.Stills().empty());
    EXPECT_TRUE(Logged("no still from /dev/video2: no frame at 4608x3456 in 25 polls")) << LogText();
    EXPECT_FALSE(camera_->IsGone());
    // The failed still no longer counts as pending, so a new one is accepted.
    camera_->TakeStreamStill(kPreview);  // no longer busy
}

TEST_F(V4l2Rig, AnUnpluggedCameraIsGoneAndClosesWithoutWaiting)
{
    Open();
    camera_->StartStreaming();
    fake_->Supply(kPreview, 2);
    ASSERT_TRUE(images_.WaitFrames(2));
    fake_->Unplug(kNode);
    EXPECT_TRUE(camera_->IsGone());  // what DVX_GetDeviceStatus asks
    EXPECT_TRUE(Logged("DVX::V4L2, camera removed: /dev/video2")) << LogText();
    // Once the camera is gone, stills and vendor instructions fail with DVX_ERROR_NO_DEVICE
    // instead of reaching the node.
    EXPECT_EQ(DvxCode([&] { camera_->TakeStreamStill(kStill); }), DVX_ERROR_NO_DEVICE);
    const uint8_t packet[5] = {0x7A, 0x10, 0xA9, 0x00, 0xA7};
    EXPECT_EQ(DvxCode([&] { camera_->SendInstruction(10, packet, sizeof packet); }), DVX_ERROR_NO_DEVICE);
    camera_->StopStreaming();
    // TearDown: every buffer unmapped, the node closed.
}

TEST_F(V4l2Rig, ACameraUnpluggedDuringAStillSendsNoneAndIsGone)
{
    Open();
    camera_->StartStreaming();
    // The fake unplugs the node at the moment the still's format is set.
    fake_->UnplugOn(kNode, "S_FMT 4608x3456");
    camera_->TakeStreamStill(kStill);
    ASSERT_TRUE(fake_->WaitUntil([&] { return camera_->IsGone(); }));
    // The log is polled because giving up happens on the camera's own thread.
    ASSERT_TRUE(fake_->WaitUntil([&] { return Logged("given up"); }));
    EXPECT_TRUE(images_.Stills().empty());
    EXPECT_TRUE(Logged("the still of /dev/video2 is given up: the camera was removed")) << LogText();
    camera_->StopStreaming();
}

TEST_F(V4l2Rig, ABufferThatCannotBeQueuedAgainRestartsTheStream)
{
    Open();
    camera_->StartStreaming();
    // Only the first requeue fails with EIO; that errno's number appears in the log line below.
    fake_->FailQbuf(1, EIO);
    fake_->Supply(kPreview, 1);
    ASSERT_TRUE(images_.WaitFrames(1));
    // A second STREAMON shows the stream was restarted. The five frames after it bring the total
    // to six.
    ASSERT_TRUE(fake_->WaitForCalls(
        kNode, [](const std::vector<std::string>& calls) { return Count(calls, "STREAMON") == 2; }));
    fake_->Supply(kPreview, 5);
    ASSERT_TRUE(images_.WaitFrames(6));
    EXPECT_TRUE(Logged("VIDIOC_QBUF() error: 5, buffer 0 of /dev/video2 cannot be queued again")) << LogText();
    EXPECT_TRUE(Logged("the stream of /dev/video2 restarts (1 of 3): a buffer could not be queued again")) << LogText();
    EXPECT_FALSE(camera_->IsGone());
}

TEST_F(V4l2Rig, AStreamThatCannotBeRestartedCountsAsGone)
{
    Open();
    camera_->StartStreaming();
    // Requeueing fails again after every restart, so the stream is given up after three restarts
    // and the camera counts as removed.
    fake_->FailQbuf(1000, EIO);  // also the queueing of a restarted stream's buffers
    fake_->Supply(kPreview, 1);
    ASSERT_TRUE(images_.WaitFrames(1));
    ASSERT_TRUE(fake_->WaitUntil([&] { return Logged("is lost"); }));
    EXPECT_TRUE(camera_->IsGone());
    EXPECT_TRUE(Logged("the stream of /dev/video2 restarts (3 of 3)")) << LogText();
    EXPECT_TRUE(Logged("the stream of /dev/video2 is lost: no frame after 3 restarts; the camera counts as removed"))
        << LogText();
    EXPECT_EQ(Count(fake_->Calls(kNode), "REQBUFS 4"), 4u);  // the start and three restarts, no more
    camera_->StopStreaming();
}

}  // namespace
}  // namespace velm::dvx::test
