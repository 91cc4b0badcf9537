// The V4L2 back-end's code against the kernel's own virtual camera, vivid,
// where it is loaded (`sudo modprobe vivid`); skipped with the reason
// elsewhere. vivid offers raw formats only, so its stream runs in YUYV:
// the buffers, the switch to a still's size and back, the controls and the
// missing vendor unit are the same code the MJPEG cameras run.
#include "DvxTestSupport.h"
#include "Errors.h"
#include "v4l2/V4l2Camera.h"
#include "v4l2/V4l2Enumeration.h"

#include <fcntl.h>

#include <algorithm>

namespace velm::dvx::test {
namespace {

class Counted {
public:
    CameraSinks Sinks()
    {
        return {[this](const EncodedImage& image) { Add(frames_, image); },
                [this](const EncodedImage& image) { Add(stills_, image); }};
    }
    bool Wait(size_t frames, size_t stills)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, kPatience, [&] { return frames_.size() >= frames && stills_.size() >= stills; });
    }
    std::vector<FrameSize> Frames()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return frames_;
    }
    std::vector<FrameSize> Stills()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return stills_;
    }

private:
    void Add(std::vector<FrameSize>& list, const EncodedImage& image)
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            list.push_back({image.width, image.height});
        }
        changed_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<FrameSize> frames_;
    std::vector<FrameSize> stills_;
};

TEST(V4l2Vivid, StreamsSwitchesToAStillsSizeAndBackAndTakesControls)
{
    const std::shared_ptr<v4l2::V4l2System> system = v4l2::V4l2System::Real();
    std::vector<v4l2::VideoNodeRecord> records = v4l2::ReadVideoNodes(*system);
    const auto vivid = std::find_if(records.begin(), records.end(), [](const v4l2::VideoNodeRecord& record) {
        return record.driver == "vivid" && record.capture;
    });
    if (vivid == records.end())
        GTEST_SKIP() << "the kernel's vivid driver is not loaded here (modprobe vivid): the V4L2 code ran against "
                        "the scripted UVC camera only";

    CameraInfo camera;
    camera.name = vivid->card;
    camera.location = vivid->devnode;
    {
        v4l2::SystemFd fd(system.get(), system->Open(vivid->devnode, O_RDWR | O_NONBLOCK));
        ASSERT_TRUE(fd.Valid());
        camera.modes = v4l2::FormatSizes(*system, fd.Get(), V4L2_PIX_FMT_YUYV);
    }
    SortModes(camera.modes);
    ASSERT_GE(camera.modes.size(), 2u) << "vivid lists fewer than two YUYV sizes";
    const FrameSize preview = camera.modes.back();
    const FrameSize still = camera.modes.front();

    Counted images;
    v4l2::V4l2Camera opened(system, camera, preview, images.Sinks(), v4l2::VendorUnitAccess{}, Log(),
                            V4L2_PIX_FMT_YUYV);
    EXPECT_EQ(opened.Mode(), preview);
    opened.StartStreaming();
    ASSERT_TRUE(images.Wait(3, 0));
    opened.TakeStreamStill(still);
    ASSERT_TRUE(images.Wait(0, 1));
    EXPECT_EQ(images.Stills()[0], still);
    const size_t before = images.Frames().size();
    ASSERT_TRUE(images.Wait(before + 3, 1));
    EXPECT_EQ(images.Frames().back(), preview);

    const ControlRange brightness = opened.Range(PictureControl::Brightness);
    EXPECT_LT(brightness.minimum, brightness.maximum);
    opened.SetManual(PictureControl::Brightness, (brightness.minimum + brightness.maximum) / 2);
    opened.SetAutomatic(PictureControl::Brightness);
    const uint8_t packet[5] = {0x7A, 0x10, 0xA9, 0x00, 0xA7};
    EXPECT_EQ(DvxCode([&] { opened.SendInstruction(10, packet, sizeof packet); }), DVX_ERROR_NOT_SUPPORTED);
    EXPECT_FALSE(opened.IsGone());
    opened.StopStreaming();
}

}  // namespace
}  // namespace velm::dvx::test
