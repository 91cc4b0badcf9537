// Which back-end serves and which camera is which, through the library as
// the service uses it: the scripted UVC camera stands for the USB bus, the
// simulated camera for the desk without hardware.
#include "CameraLibrary.h"
#include "DvxTestSupport.h"
#include "FakeUvcCamera.h"
#include "platform/tests/TempFolder.h"

#include <sys/stat.h>

namespace velm::dvx::test {
namespace {

using platform::test::ReadWholeFile;

// Every fake node offers the same three MJPEG sizes unless the caller replaces them.
FakeDevice Node(const char* devnode, const char* card, const char* usbId, const char* usbPath)
{
    FakeDevice device;
    device.devnode = devnode;
    device.card = card;
    device.usbId = usbId;
    device.usbDevicePath = usbPath;
    device.mjpegSizes = {{1920, 1080}, {1280, 720}, {640, 480}};
    return device;
}

// A webcam that only the table's generic any-camera entry matches.
FakeDevice Webcam()
{
    return Node("/dev/video0", "Integrated Camera: Integrated C", "04f2:b6d9", "/sys/usb1/1-5");
}

// Its card name holds the table's name for the second camera, and its USB id is not in the table.
FakeDevice FaceCamera()
{
    return Node("/dev/video1", "KB52W FACE", "1d6b:0106", "/sys/usb1/1-3");
}

// Matches model 5 by its USB id. Its vendor unit is at 9, not at the table's unit 6, with four
// controls whose byte lengths the fake reports.
FakeDevice DocumentCamera()
{
    FakeDevice device = Node("/dev/video2", "KB52W: KB52W", "1d6b:0105", "/sys/usb1/1-2");
    device.mjpegSizes = {{4608, 3456}, {1536, 1152}};
    device.extensionUnit = 9;
    device.controlLengths = {{1, 8}, {2, 8}, {3, 64}, {4, 30}};
    device.descriptors = UvcDescriptors(0, 9);
    return device;
}

class CameraChoice : public VirtualCameraTest {
protected:
    void SetUp() override
    {
        // The base writes the model table before the log is created in the test's folder, where
        // LogText reads it.
        VirtualCameraTest::SetUp();
        log_ = UTK_Log_Create(Utf16Of(Folder() + "/dvx.log").c_str());
    }

    void TearDown() override
    {
        // The libraries are destroyed before the log they were started with is deleted and before
        // the base tears down.
        libraries_.clear();
        UTK_Log_Delete(log_);
        VirtualCameraTest::TearDown();
    }

    // Each call adds a library on the same fake bus, so two can be open at once. Every option is
    // set before Startup.
    CameraLibrary& Started(const char* backend)
    {
        libraries_.push_back(std::make_unique<CameraLibrary>(fake_));
        CameraLibrary& library = *libraries_.back();
        library.SetOption("backend", backend);
        library.SetOption("models", TablePath());
        library.SetOption("virtual.model", "5");
        library.SetOption("virtual.control", SocketPath());
        library.Startup(log_);
        return library;
    }

    OpenRequest Request(const char* name)
    {
        OpenRequest request;
        request.cameraName = name;
        request.mode = {1536, 1152};
        request.frame = &Collector::OnFrame;
        request.user = &collector_;
        return request;
    }

    std::string LogText() const { return ReadWholeFile(Folder() + "/dvx.log"); }
    bool Logged(const std::string& text) const { return LogText().find(text) != std::string::npos; }
    // Listing opens every node, so only S_FMT calls count as opens for frames.
    size_t Opens(const char* devnode) const
    {
        // Listing opens every node too; only an open for frames sets a format.
        const std::vector<std::string> calls = fake_->Calls(devnode);
        return static_cast<size_t>(std::count_if(calls.begin(), calls.end(),
                                                 [](const std::string& call) { return call.rfind("S_FMT ", 0) == 0; }));
    }

    UTK_LOG log_ = nullptr;
    std::shared_ptr<FakeUvcCamera> fake_ = std::make_shared<FakeUvcCamera>();
    Collector collector_;
    std::vector<std::unique_ptr<CameraLibrary>> libraries_;
};

TEST_F(CameraChoice, AutoServesTheSimulatedDeskUntilANamedCameraIsPluggedIn)
{
    // A webcam alone is not a named document camera, so auto starts on the simulated desk.
    fake_->Plug(Webcam());
    CameraLibrary& library = Started("auto");
    EXPECT_TRUE(
        Logged("DVX_Startup, camera back-end: Virtual (auto: no document camera the device-model table "
               "names is plugged in)"))
        << LogText();
    EXPECT_EQ(library.DeviceModel().model, 5);
    EXPECT_TRUE(
        Logged("DVX, Virtual 0 \"KB52W\" (USB id 1d6b:0105) is camera 0: model 5 as the simulated camera "
               "presents it"))
        << LogText();
    // Its second camera has no id in the table: the simulation's own.
    EXPECT_TRUE(Logged("DVX, Virtual 1 \"KB52W FACE\" (USB id 1209:0001) is camera 1")) << LogText();

    // Plugged in after the start: the next identification finds it.
    fake_->Plug(DocumentCamera());
    // Identifying again looks at the bus anew; the switch to V4L2 shows in the log.
    EXPECT_EQ(library.DeviceModel().model, 5);
    EXPECT_TRUE(
        Logged("DVX, camera back-end now: V4L2 (auto: a document camera the device-model table names is "
               "plugged in)"))
        << LogText();
    EXPECT_TRUE(
        Logged("DVX, V4L2 /dev/video2 \"KB52W: KB52W\" (USB id 1d6b:0105) is camera 0: model 5 by its USB id "
               "1d6b:0105"))
        << LogText();
    EXPECT_TRUE(
        Logged("DVX, V4L2 /dev/video0 \"Integrated Camera: Integrated C\" (USB id 04f2:b6d9) is not used: "
               "the device-model table does not name it"))
        << LogText();
    library.Open(Request("KB52W"));
    // The request by name reaches only the document camera's node; the webcam is never opened for
    // frames.
    EXPECT_EQ(Opens("/dev/video2"), 1u);
    EXPECT_EQ(Opens("/dev/video0"), 0u);
    EXPECT_TRUE(Logged("DVX_OpenDeviceEx, \"KB52W\" opens V4L2 /dev/video2 \"KB52W: KB52W\" (camera 0)")) << LogText();
    library.Close();

    // Gone again: the simulated desk serves, and says so.
    fake_->Unplug("/dev/video2");
    // With the document camera gone, the next identification goes back to the simulated desk.
    EXPECT_EQ(library.DeviceModel().model, 5);
    EXPECT_TRUE(Logged("DVX, camera back-end now: Virtual (auto: no document camera")) << LogText();
}

TEST_F(CameraChoice, V4l2WithoutACameraAnswersNoDeviceNeverASimulatedDesk)
{
    CameraLibrary& library = Started("v4l2");
    EXPECT_TRUE(Logged("DVX_Startup, camera back-end: V4L2 (the option backend is v4l2)")) << LogText();
    // Without any camera, every call answers NO_DEVICE instead of falling back to simulation.
    EXPECT_EQ(DvxCode([&] { library.DeviceModel(); }), DVX_ERROR_NO_DEVICE);
    EXPECT_EQ(DvxCode([&] { library.Open(Request("KB52W")); }), DVX_ERROR_NO_DEVICE);
    EXPECT_EQ(DvxCode([&] { library.Cameras(); }), DVX_ERROR_NO_DEVICE);
    EXPECT_TRUE(Logged("DVX, V4L2 lists no camera")) << LogText();
    struct stat info {};
    // The socket path stays absent, which shows that no simulated camera was made.
    EXPECT_NE(stat(SocketPath().c_str(), &info), 0);  // no simulated camera was made

    // A webcam alone is camera 0 as the generic entry's model, and the log says why.
    fake_->Plug(Webcam());
    // Only the generic entry, with "any": true, matches the webcam, so it becomes camera 0 as
    // model 16.
    EXPECT_EQ(library.DeviceModel().model, 16);
    EXPECT_TRUE(
        Logged("DVX, V4L2 /dev/video0 \"Integrated Camera: Integrated C\" (USB id 04f2:b6d9) is camera 0: "
               "model 16, the generic entry: no document camera the device-model table names is present"))
        << LogText();
    // An empty name opens camera 0.
    library.Open(Request(""));
    EXPECT_EQ(Opens("/dev/video0"), 1u);
}

TEST_F(CameraChoice, TheDocumentCameraIsCameraZeroAndTheFaceCameraCameraOne)
{
    // Listed first, the face camera and a webcam: neither becomes camera 0.
    fake_->Plug(FaceCamera());
    fake_->Plug(Webcam());
    fake_->Plug(DocumentCamera());
    // Two libraries share the bus: one opens the main camera and one opens the second.
    CameraLibrary& main = Started("v4l2");
    CameraLibrary& second = Started("v4l2");
    EXPECT_EQ(main.DeviceModel().model, 5);
    main.Open(Request("KB52W"));
    second.Open(Request("KB52W FACE"));
    EXPECT_EQ(Opens("/dev/video2"), 1u);
    EXPECT_EQ(Opens("/dev/video1"), 1u);
    EXPECT_EQ(Opens("/dev/video0"), 0u);
    EXPECT_TRUE(
        Logged("DVX, V4L2 /dev/video1 \"KB52W FACE\" (USB id 1d6b:0106) is camera 1: the second camera of "
               "model 5 by the name \"KB52W FACE\" in its card name"))
        << LogText();

    // The vendor unit is the document camera's, where the table's GUID puts it.
    const uint8_t takeStill[5] = {0x7A, 0x10, 0xA9, 0x00, 0xA7};
    main.SendInstruction(10, takeStill, sizeof takeStill);
    const std::vector<std::string> calls = fake_->Calls("/dev/video2");
    EXPECT_NE(std::find(calls.begin(), calls.end(), "XU SET_CUR 9/1 7a10a900a7000000"), calls.end());
    // The face camera's node has no vendor unit, so the same instruction is refused there.
    EXPECT_EQ(DvxCode([&] { second.SendInstruction(10, takeStill, sizeof takeStill); }), DVX_ERROR_NOT_SUPPORTED);
}

}  // namespace
}  // namespace velm::dvx::test
