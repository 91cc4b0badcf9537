// What the V4L2 back-end decides without a camera: mode negotiation,
// control values, which node is which camera and which model, the scan
// button's node, and the extension-unit requests.
#include "ModelIdentification.h"
#include "PictureControls.h"
#include "v4l2/UvcExtensionUnit.h"
#include "v4l2/V4l2Controls.h"
#include "v4l2/V4l2Enumeration.h"

#include "common/LibDVX.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace velm::dvx::v4l2 {
namespace {

TEST(ModeNegotiation, RequestedElseNearestLargerElseLargest)
{
    const std::vector<FrameSize> offered = {{3264, 2448}, {1920, 1080}, {1600, 1200}, {1280, 720}, {640, 480}};
    struct Case {
        FrameSize requested;
        FrameSize expected;
    };
    const Case cases[] = {
        {{1600, 1200}, {1600, 1200}},  // offered
        {{1280, 960}, {1600, 1200}},   // 1920x1080 is too low, 1600x1200 covers with less area than 3264x2448
        {{1000, 700}, {1280, 720}},
        {{1920, 1200}, {3264, 2448}},  // only the largest is wide and high enough
        {{4000, 3000}, {3264, 2448}},  // nothing covers: the largest
        {{1, 1}, {640, 480}},
    };
    for (const Case& c : cases) {
        const FrameSize chosen = ChooseMode(offered, c.requested);
        EXPECT_EQ(chosen, c.expected) << c.requested.width << "x" << c.requested.height;
    }
}

TEST(ModeNegotiation, SortingPutsTheLargestFirstOnce)
{
    std::vector<FrameSize> modes = {{640, 480}, {1920, 1080}, {640, 480}, {1600, 1200}};
    SortModes(modes);
    EXPECT_EQ(modes, (std::vector<FrameSize>{{1920, 1080}, {1600, 1200}, {640, 480}}));
}

TEST(PictureControlValues, ManualValuesAreClampedOntoTheStepGrid)
{
    const ControlRange range{-64, 64, 4, 0};
    struct Case {
        int32_t requested;
        int32_t expected;
    };
    for (const Case& c : {Case{0, 0}, Case{5, 4}, Case{-63, -64}, Case{-59, -60}, Case{200, 64}, Case{-200, -64}, Case{63, 60}})
        EXPECT_EQ(ManualControlValue(range, c.requested), c.expected) << c.requested;
    EXPECT_EQ(ManualControlValue({0, 255, 1, 128}, 77), 77);
    EXPECT_EQ(ManualControlValue({0, 10, 0, 5}, 7), 7);  // a zero step counts as 1
}

TEST(PictureControlValues, QueriedRangesAndTheMeaningOfAutomatic)
{
    v4l2_queryctrl query{};
    query.type = V4L2_CTRL_TYPE_INTEGER;
    query.minimum = 0;
    query.maximum = 255;
    query.step = 1;
    query.default_value = 128;
    const std::optional<ControlRange> range = RangeFromQuery(query);
    ASSERT_TRUE(range.has_value());
    EXPECT_EQ(range->minimum, 0);
    EXPECT_EQ(range->maximum, 255);
    EXPECT_EQ(range->defaultValue, 128);

    v4l2_queryctrl disabled = query;
    disabled.flags = V4L2_CTRL_FLAG_DISABLED;
    EXPECT_FALSE(RangeFromQuery(disabled).has_value());
    v4l2_queryctrl boolean = query;
    boolean.type = V4L2_CTRL_TYPE_BOOLEAN;
    EXPECT_FALSE(RangeFromQuery(boolean).has_value());

    const AutomaticSetting withAuto = PlanAutomatic(*range, true);
    EXPECT_TRUE(withAuto.useAutomaticControl);
    const AutomaticSetting withoutAuto = PlanAutomatic(*range, false);
    EXPECT_FALSE(withoutAuto.useAutomaticControl);
    EXPECT_EQ(withoutAuto.value, 128);

    EXPECT_EQ(ControlId(PictureControl::Brightness), static_cast<uint32_t>(V4L2_CID_BRIGHTNESS));
    EXPECT_EQ(ControlId(PictureControl::Contrast), static_cast<uint32_t>(V4L2_CID_CONTRAST));
    EXPECT_EQ(AutomaticControlId(PictureControl::Brightness), static_cast<uint32_t>(V4L2_CID_AUTOBRIGHTNESS));
    EXPECT_EQ(AutomaticControlId(PictureControl::Contrast), 0u);
}

// A document camera with its metadata node, a laptop webcam, an output-only
// node and a camera without MJPEG, as udev and the driver describe them.
std::vector<VideoNodeRecord> FakeNodes()
{
    VideoNodeRecord document{"/dev/video10", "KB52W: KB52W", "1d6b:0105", "SN0001", "/sys/usb1/1-2", true,
                             {{1536, 1152}, {4608, 3456}, {640, 480}}};
    VideoNodeRecord metadata{"/dev/video11", "KB52W: KB52W", "1d6b:0105", "SN0001", "/sys/usb1/1-2", false, {}};
    VideoNodeRecord webcam{"/dev/video2", "Integrated Camera: Integrated C", "04f2:b6d9", "", "/sys/usb1/1-5", true,
                           {{1280, 720}, {640, 480}}};
    VideoNodeRecord yuyvOnly{"/dev/video4", "Old Cam", "046d:0825", "", "/sys/usb1/1-6", true, {}};
    VideoNodeRecord loopback{"/dev/video0", "Dummy video device", "", "", "", false, {}};
    return {document, metadata, webcam, yuyvOnly, loopback};
}

TEST(DeviceMatching, OnlyMjpegCaptureNodesInDeviceOrder)
{
    const std::vector<CameraInfo> cameras = CamerasFromRecords(FakeNodes());
    ASSERT_EQ(cameras.size(), 2u);
    EXPECT_EQ(cameras[0].location, "/dev/video2");
    EXPECT_EQ(cameras[0].name, "Integrated Camera: Integrated C");
    EXPECT_EQ(cameras[1].location, "/dev/video10");
    EXPECT_EQ(cameras[1].serial, "SN0001");
    EXPECT_EQ(cameras[1].usbDevicePath, "/sys/usb1/1-2");
    EXPECT_EQ(cameras[1].modes, (std::vector<FrameSize>{{4608, 3456}, {1536, 1152}, {640, 480}}));
}

DeviceModelTable FakeTable()
{
    DeviceModelTable table;
    std::string error;
    const bool parsed = table.Parse(R"({"models": [
      {"model": 5, "names": ["KB52W", "KB52W-A4"], "match": {"usb": ["1D6B:0105"]}, "camera": "KB52W", "display": "x"},
      {"model": 7, "names": ["TZ810", "TZ810-A3"], "match": {"name": ["TZ810", "TZ880"]}, "camera": "TZ810",
       "display": "x"},
      {"model": 16, "names": ["UVC Camera", "UVC"], "match": {"any": true}, "camera": "UVC Camera", "display": "x"}
    ]})",
                                    &error);
    EXPECT_TRUE(parsed) << error;
    return table;
}

TEST(DeviceMatching, ModelsByUsbIdThenCardNameThenTheGenericEntry)
{
    const DeviceModelTable table = FakeTable();
    struct Case {
        std::vector<CameraInfo> cameras;
        int32_t model;
        std::string camera;
        bool known;
    };
    CameraInfo byUsb{"Some Name", "1d6b:0105", "", {{640, 480}}, 0, "/dev/video4", ""};
    CameraInfo byName{"TZ880 Document", "0c45:6366", "", {{640, 480}}, 0, "/dev/video6", ""};
    CameraInfo webcam{"Integrated Camera", "04f2:b6d9", "", {{640, 480}}, 0, "/dev/video0", ""};
    CameraInfo presented{"Whatever", "", "", {{640, 480}}, 7, "0", ""};
    const Case cases[] = {
        {{byUsb}, 5, "/dev/video4", true},
        {{byName}, 7, "/dev/video6", true},
        {{webcam}, 16, "/dev/video0", false},
        {{webcam, byName}, 16, "/dev/video0", true},  // the first camera identified wins
        {{presented}, 7, "0", true},
        {{}, 0, "", false},
    };
    for (const Case& c : cases) {
        const Identified found = IdentifyFirst(table, c.cameras);
        EXPECT_EQ(found.model ? found.model->model : 0, c.model);
        EXPECT_EQ(found.camera ? found.camera->location : "", c.camera);
        EXPECT_EQ(HasKnownCamera(table, c.cameras), c.known);
    }
}

TEST(DeviceMatching, OpeningPrefersTheExactName)
{
    std::vector<CameraInfo> cameras(3);
    cameras[0].name = "KB52W FACE";
    cameras[1].name = "KB52W";
    cameras[2].name = "USB 2.0 Camera";
    EXPECT_EQ(FindCameraByName(cameras, "KB52W"), &cameras[1]);
    EXPECT_EQ(FindCameraByName(cameras, "FACE"), &cameras[0]);
    EXPECT_EQ(FindCameraByName(cameras, "2.0"), &cameras[2]);
    EXPECT_EQ(FindCameraByName(cameras, "kb52w"), nullptr);
    EXPECT_EQ(FindCameraByName(cameras, ""), nullptr);
}

TEST(ScanButtonMatching, OnlyTheCamerasOwnKeys)
{
    const std::vector<InputNodeRecord> inputs = {
        {"/dev/input/event3", "/sys/usb1/1-4", true},   // the desktop keyboard
        {"/dev/input/event7", "/sys/usb1/1-2", false},  // the camera's, without keys
        {"/dev/input/event8", "/sys/usb1/1-2", true},   // the camera's button
        {"/dev/input/event9", "", true},                // a keyboard not on USB
    };
    EXPECT_EQ(ScanButtonNode(inputs, "/sys/usb1/1-2"), "/dev/input/event8");
    EXPECT_EQ(ScanButtonNode(inputs, "/sys/usb1/1-7"), "");
    EXPECT_EQ(ScanButtonNode(inputs, ""), "");
}

TEST(ExtensionUnit, InstructionsMapToSelectors)
{
    struct Case {
        int32_t instruction;
        std::optional<uint8_t> selector;
    };
    for (const Case& c : {Case{10, 0x01}, Case{13, 0x02}, Case{24, 0x03}, Case{29, 0x04}, Case{11, std::nullopt},
                          Case{0, std::nullopt}})
        EXPECT_EQ(ExtensionSelector(c.instruction), c.selector) << c.instruction;
}

TEST(ExtensionUnit, PacketsFitTheControlLength)
{
    const uint8_t packet[] = {0x7A, 0x10, 0xA9, 0x00, 0xA7};
    EXPECT_EQ(FitToControl(packet, 5, 8), (std::vector<uint8_t>{0x7A, 0x10, 0xA9, 0x00, 0xA7, 0, 0, 0}));
    EXPECT_EQ(FitToControl(packet, 5, 3), (std::vector<uint8_t>{0x7A, 0x10, 0xA9}));

    uint8_t buffer[6];
    std::fill(std::begin(buffer), std::end(buffer), 0xEE);
    CopyFromControl({1, 2, 3}, buffer, sizeof buffer);
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 6), (std::vector<uint8_t>{1, 2, 3, 0, 0, 0}));
    CopyFromControl({1, 2, 3, 4, 5, 6, 7, 8}, buffer, 4);
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 4), (std::vector<uint8_t>{1, 2, 3, 4}));
}

TEST(ExtensionUnit, FailuresMapToCodes)
{
    struct Case {
        int error;
        int32_t code;
    };
    for (const Case& c : {Case{ENOENT, DVX_ERROR_NOT_SUPPORTED}, Case{EINVAL, DVX_ERROR_NOT_SUPPORTED},
                          Case{ENOTTY, DVX_ERROR_NOT_SUPPORTED}, Case{ENODEV, DVX_ERROR_NO_DEVICE},
                          Case{ETIMEDOUT, DVX_ERROR_TIMEOUT}, Case{EIO, DVX_ERROR_IO}, Case{EPIPE, DVX_ERROR_IO}})
        EXPECT_EQ(ExtensionErrorCode(c.error), c.code) << c.error;
}

}  // namespace
}  // namespace velm::dvx::v4l2
