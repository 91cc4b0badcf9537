// What the V4L2 back-end decides without a camera: mode negotiation,
// control values, which node is which camera and which model, the scan
// button's node, and the extension-unit requests.
#include "FakeUvcCamera.h"
#include "ModelIdentification.h"
#include "PictureControls.h"
#include "v4l2/UvcExtensionUnit.h"
#include "v4l2/V4l2Controls.h"
#include "v4l2/V4l2Enumeration.h"

#include "common/LibDVX.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>

namespace velm::dvx::v4l2 {
namespace {

TEST(ModeNegotiation, RequestedElseNearestLargerElseLargest)
{
    // The offers are listed largest first; in the cases an offer at least as wide and as high as
    // the request is expected to win with the smallest one, e.g. 1000x700 is covered by 1280x720,
    // 1600x1200, 1920x1080 and 3264x2448 and gets 1280x720.
    const std::vector<FrameSize> offered = {{3264, 2448}, {1920, 1080}, {1600, 1200}, {1280, 720}, {640, 480}};
    struct Case {
        FrameSize requested;
        FrameSize expected;
    };
    const Case cases[] = {
        {{1600, 1200}, {1600, 1200}},  // offered
        {{1280, 960}, {1600, 1200}},   // 1920x1080 is too low, 1600x1200 covers with less area than 3264x2448
        {{1000, 700}, {1280, 720}},   {{1920, 1200}, {3264, 2448}},  // only the largest is wide and high enough
        {{4000, 3000}, {3264, 2448}},                                // nothing covers: the largest
        {{1, 1}, {640, 480}},
    };
    // Each request is streamed into the failure message, so a failing case names itself instead of
    // only showing two sizes.
    for (const Case& c : cases) {
        const FrameSize chosen = ChooseMode(offered, c.requested);
        EXPECT_EQ(chosen, c.expected) << c.requested.width << "x" << c.requested.height;
    }
}

// SortModes orders by area, largest first, and keeps one copy of a repeated size. 1920x1080
// (2,073,600 pixels) comes before 1600x1200 (1,920,000) although it is less high, and the two
// 640x480 entries become one.
TEST(ModeNegotiation, SortingPutsTheLargestFirstOnce)
{
    std::vector<FrameSize> modes = {{640, 480}, {1920, 1080}, {640, 480}, {1600, 1200}};
    SortModes(modes);
    EXPECT_EQ(modes, (std::vector<FrameSize>{{1920, 1080}, {1600, 1200}, {640, 480}}));
}

TEST(PictureControlValues, ManualValuesAreClampedOntoTheStepGrid)
{
    // The fields are minimum, maximum, step and default. The grid counts from the minimum, so the
    // legal values are -64, -60, …, 60, 64.
    const ControlRange range{-64, 64, 4, 0};
    struct Case {
        int32_t requested;
        int32_t expected;
    };
    // The cases expect a value to be moved down onto the grid from the minimum and then clamped.
    // For 63, (63 + 64) / 4 = 31 whole steps, and -64 + 124 = 60, not the nearer 64. For -59, 5 /
    // 4 = 1 step gives -60. For 5, 69 / 4 = 17 steps gives 4. 200 and -200 end at the ends of the
    // range.
    for (const Case& c :
         {Case{0, 0}, Case{5, 4}, Case{-63, -64}, Case{-59, -60}, Case{200, 64}, Case{-200, -64}, Case{63, 60}})
        EXPECT_EQ(ManualControlValue(range, c.requested), c.expected) << c.requested;
    // With step 1 every value inside 0..255 stays as it is.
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
    // Only an enabled integer control yields a range; its minimum, maximum and default are taken
    // over from the query.
    const std::optional<ControlRange> range = RangeFromQuery(query);
    ASSERT_TRUE(range.has_value());
    EXPECT_EQ(range->minimum, 0);
    EXPECT_EQ(range->maximum, 255);
    EXPECT_EQ(range->defaultValue, 128);

    // The same query with the disabled flag, or with the boolean type, gives no range. The control
    // then has nothing to clamp against.
    v4l2_queryctrl disabled = query;
    disabled.flags = V4L2_CTRL_FLAG_DISABLED;
    EXPECT_FALSE(RangeFromQuery(disabled).has_value());
    v4l2_queryctrl boolean = query;
    boolean.type = V4L2_CTRL_TYPE_BOOLEAN;
    EXPECT_FALSE(RangeFromQuery(boolean).has_value());

    // With the flag true the plan uses the camera's automatic control. With it false the plan sets
    // the range's default instead, here 128.
    const AutomaticSetting withAuto = PlanAutomatic(*range, true);
    EXPECT_TRUE(withAuto.useAutomaticControl);
    const AutomaticSetting withoutAuto = PlanAutomatic(*range, false);
    EXPECT_FALSE(withoutAuto.useAutomaticControl);
    EXPECT_EQ(withoutAuto.value, 128);

    // The picture controls map onto the standard V4L2 control ids. Contrast has no automatic
    // counterpart, which AutomaticControlId reports as 0.
    EXPECT_EQ(ControlId(PictureControl::Brightness), static_cast<uint32_t>(V4L2_CID_BRIGHTNESS));
    EXPECT_EQ(ControlId(PictureControl::Contrast), static_cast<uint32_t>(V4L2_CID_CONTRAST));
    EXPECT_EQ(AutomaticControlId(PictureControl::Brightness), static_cast<uint32_t>(V4L2_CID_AUTOBRIGHTNESS));
    EXPECT_EQ(AutomaticControlId(PictureControl::Contrast), 0u);
}

// A document camera with its metadata node, a laptop webcam, an output-only
// node and a camera without MJPEG, as udev and the driver describe them.
std::vector<VideoNodeRecord> FakeNodes()
{
    // The fields are the node, card name, USB id, serial, USB device path, a flag and a list of
    // sizes. In the test below, video11 and video0 (flag false) and video4 (no sizes) are dropped,
    // so only video2 and video10 remain.
    VideoNodeRecord document{"/dev/video10",
                             "KB52W: KB52W",
                             "1d6b:0105",
                             "SN0001",
                             "/sys/usb1/1-2",
                             true,
                             {{1536, 1152}, {4608, 3456}, {640, 480}}};
    VideoNodeRecord metadata{"/dev/video11", "KB52W: KB52W", "1d6b:0105", "SN0001", "/sys/usb1/1-2", false, {}};
    VideoNodeRecord webcam{"/dev/video2", "Integrated Camera: Integrated C", "04f2:b6d9", "", "/sys/usb1/1-5",
                           true,          {{1280, 720}, {640, 480}}};
    VideoNodeRecord yuyvOnly{"/dev/video4", "Old Cam", "046d:0825", "", "/sys/usb1/1-6", true, {}};
    VideoNodeRecord loopback{"/dev/video0", "Dummy video device", "", "", "", false, {}};
    return {document, metadata, webcam, yuyvOnly, loopback};
}

TEST(DeviceMatching, OnlyMjpegCaptureNodesInDeviceOrder)
{
    // The records give video10 before video2, yet video2 is expected first: the order is by device
    // number (2 before 10), not by list order or by string order.
    const std::vector<CameraInfo> cameras = CamerasFromRecords(FakeNodes());
    ASSERT_EQ(cameras.size(), 2u);
    EXPECT_EQ(cameras[0].location, "/dev/video2");
    EXPECT_EQ(cameras[0].name, "Integrated Camera: Integrated C");
    EXPECT_EQ(cameras[1].location, "/dev/video10");
    EXPECT_EQ(cameras[1].serial, "SN0001");
    EXPECT_EQ(cameras[1].usbDevicePath, "/sys/usb1/1-2");
    // The sizes come back sorted largest first, as SortModes does, and not in the driver's order.
    EXPECT_EQ(cameras[1].modes, (std::vector<FrameSize>{{4608, 3456}, {1536, 1152}, {640, 480}}));
}

DeviceModelTable FakeTable()
{
    DeviceModelTable table;
    std::string error;
    // Model 5 matches by USB id or by card name; its second camera is named "KB52W FACE", and "USB
    // 2.0 Camera" names its alternative. Model 7 finds its second camera by USB id. Model 16
    // matches any camera. The USB id is written in capitals here, yet the lowercase "1d6b:0105"
    // below is expected to match it.
    const bool parsed = table.Parse(R"({"models": [
      {"model": 5, "names": ["KB52W", "KB52W-A4"], "match": {"usb": ["1D6B:0105"], "name": ["KB52W"]},
       "camera": "KB52W", "second": "KB52W FACE", "alternative": "USB 2.0 Camera", "display": "x"},
      {"model": 7, "names": ["TZ810", "TZ810-A3"], "match": {"name": ["TZ810", "TZ880"]}, "camera": ["TZ810", "TZ880"],
       "second": "TZ FACE", "second_match": {"usb": ["0c45:7777"]}, "display": "x"},
      {"model": 16, "names": ["UVC Camera", "UVC"], "match": {"any": true}, "camera": "", "display": "x"}
    ]})",
                                    &error);
    EXPECT_TRUE(parsed) << error;
    return table;
}

// Each fake camera gets one 640x480 mode. A nonzero presented value stands for a model the
// back-end reported itself.
CameraInfo Camera(const char* location, const char* name, const char* usbId = "", int32_t presented = 0)
{
    CameraInfo camera;
    camera.location = location;
    camera.name = name;
    camera.usbId = usbId;
    camera.modes = {{640, 480}};
    camera.presentedModel = presented;
    return camera;
}

// A desk as the list gives it (in node order), and which node becomes
// camera 0, camera 1 and the alternative camera of which model.
TEST(CameraRoles, NamedCamerasFirstTheGenericEntryOnlyWithoutOne)
{
    const DeviceModelTable table = FakeTable();
    const CameraInfo webcam = Camera("/dev/video0", "Integrated Camera", "04f2:b6d9");
    const CameraInfo byUsb = Camera("/dev/video2", "Some Name", "1d6b:0105");
    const CameraInfo byName = Camera("/dev/video4", "TZ880 Document", "0c45:6366");
    const CameraInfo face = Camera("/dev/video6", "KB52W FACE", "1d6b:0106");
    const CameraInfo tzFace = Camera("/dev/video8", "Face", "0c45:7777");
    const CameraInfo cheap = Camera("/dev/video10", "USB 2.0 Camera: USB 2.0 Camera", "1908:2310");
    const CameraInfo presented = Camera("0", "Whatever", "", 7);
    struct Case {
        const char* what;
        std::vector<CameraInfo> cameras;
        int32_t model;
        const char* main;
        const char* second;
        const char* alternative;
        bool named;
    };
    // The cases expect a match by USB id to beat a match by name, and a named model to beat the
    // generic entry. A face camera alone gives no camera 0 and model 0. A face camera next to a
    // webcam falls back to the generic entry with the webcam as camera 0.
    const Case cases[] = {
        {"webcam before the document camera", {webcam, byUsb}, 5, "/dev/video2", "", "", true},
        {"the face camera listed first", {face, webcam, byUsb}, 5, "/dev/video2", "/dev/video6", "", true},
        {"USB id before name", {byName, byUsb}, 5, "/dev/video2", "", "", true},
        {"by name", {webcam, byName, tzFace}, 7, "/dev/video4", "/dev/video8", "", true},
        {"alternative", {cheap, face, byUsb}, 5, "/dev/video2", "/dev/video6", "/dev/video10", true},
        {"only a webcam: the generic entry", {webcam}, 16, "/dev/video0", "", "", false},
        {"a face camera is never camera 0", {face, webcam}, 16, "/dev/video0", "", "", false},
        {"only a face camera", {face}, 0, "", "", "", false},
        {"presented by the back-end", {presented}, 7, "0", "", "", true},
        {"nothing", {}, 0, "", "", "", false},
    };
    for (const Case& c : cases) {
        const CameraAssignment assignment = AssignCameras(table, c.cameras);
        // An empty role maps to "" so that roles and absent roles compare the same way in the
        // expectations.
        const auto at = [](const AssignedCamera& role) { return role.camera ? role.camera->location : ""; };
        EXPECT_EQ(assignment.main.model ? assignment.main.model->model : 0, c.model) << c.what;
        EXPECT_EQ(at(assignment.main), c.main) << c.what;
        EXPECT_EQ(at(assignment.second), c.second) << c.what;
        EXPECT_EQ(at(assignment.alternative), c.alternative) << c.what;
        EXPECT_EQ(HasNamedCamera(table, c.cameras), c.named) << c.what;
        // Describe gives one line per camera, and a single line when the list is empty, hence the
        // max with 1.
        EXPECT_EQ(assignment.Describe("V4L2").size(), std::max<size_t>(c.cameras.size(), 1)) << c.what;
    }
}

TEST(CameraRoles, TheLogSaysWhichNodeIsWhichAndWhy)
{
    const DeviceModelTable table = FakeTable();
    // The second card name ends in a newline and the third camera has no USB id, so the log lines
    // must show the newline escaped and the USB id as "none".
    const std::vector<CameraInfo> cameras = {Camera("/dev/video0", "Integrated Camera", "04f2:b6d9"),
                                             Camera("/dev/video2", "KB52W: KB52W\n", "1d6b:0105"),
                                             Camera("/dev/video4", "KB52W FACE", "")};
    // The lines list camera 0, then camera 1, then unused nodes, whatever the node order. The
    // webcam at video0 therefore comes last.
    const std::vector<std::string> lines = AssignCameras(table, cameras).Describe("V4L2");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0],
              "V4L2 /dev/video2 \"KB52W: KB52W\\n\" (USB id 1d6b:0105) is camera 0: model 5 by its USB id "
              "1d6b:0105");
    EXPECT_EQ(lines[1],
              "V4L2 /dev/video4 \"KB52W FACE\" (USB id none) is camera 1: the second camera of model 5 by "
              "the name \"KB52W FACE\" in its card name");
    EXPECT_EQ(lines[2],
              "V4L2 /dev/video0 \"Integrated Camera\" (USB id 04f2:b6d9) is not used: the device-model "
              "table does not name it");
}

TEST(CameraRoles, NamesOpenTheCamerasOfTheirRoles)
{
    const DeviceModelTable table = FakeTable();
    // The face camera's name holds the document camera's: by name alone it
    // would be opened as camera 0.
    const std::vector<CameraInfo> cameras = {Camera("/dev/video0", "KB52W FACE"),
                                             Camera("/dev/video2", "KB52W: KB52W", "1d6b:0105"),
                                             Camera("/dev/video4", "USB 2.0 Camera")};
    const CameraAssignment assignment = AssignCameras(table, cameras);
    struct Case {
        const char* name;
        const char* opened;
    };
    // The cases expect an exact name to pick its role's camera before any camera whose name merely
    // contains it, so "KB52W" opens video2, not video0. An empty name opens camera 0, and a name
    // no role matches opens nothing.
    for (const Case& c :
         {Case{"KB52W", "/dev/video2"}, Case{"", "/dev/video2"}, Case{"KB52W FACE", "/dev/video0"},
          Case{"USB 2.0 Camera", "/dev/video4"}, Case{"KB52W: KB52W", "/dev/video2"}, Case{"Nothing like it", ""}}) {
        const OpenTarget target = CameraToOpen(assignment, cameras, c.name);
        EXPECT_EQ(target.camera ? target.camera->location : "", c.opened) << c.name;
    }
    // A second camera that is not there is not stood in for by another.
    const std::vector<CameraInfo> alone = {Camera("/dev/video2", "KB52W: KB52W", "1d6b:0105")};
    EXPECT_EQ(CameraToOpen(AssignCameras(table, alone), alone, "KB52W FACE").camera, nullptr);
}

TEST(DeviceMatching, OpeningPrefersTheExactName)
{
    // The three cameras are default-built apart from their names, so only the name can decide the
    // search.
    std::vector<CameraInfo> cameras(3);
    cameras[0].name = "KB52W FACE";
    cameras[1].name = "KB52W";
    cameras[2].name = "USB 2.0 Camera";
    // An exact name wins over a camera whose name contains it. Otherwise a part of a name is
    // enough. Matching is case-sensitive, and an empty name finds nothing.
    EXPECT_EQ(FindCameraByName(cameras, "KB52W"), &cameras[1]);
    EXPECT_EQ(FindCameraByName(cameras, "FACE"), &cameras[0]);
    EXPECT_EQ(FindCameraByName(cameras, "2.0"), &cameras[2]);
    EXPECT_EQ(FindCameraByName(cameras, "kb52w"), nullptr);
    EXPECT_EQ(FindCameraByName(cameras, ""), nullptr);
}

TEST(ScanButtonMatching, OnlyTheCamerasOwnKeys)
{
    // Each record holds the input node, its USB device path and whether it has keys.
    const std::vector<InputNodeRecord> inputs = {
        {"/dev/input/event3", "/sys/usb1/1-4", true},   // the desktop keyboard
        {"/dev/input/event7", "/sys/usb1/1-2", false},  // the camera's, without keys
        {"/dev/input/event8", "/sys/usb1/1-2", true},   // the camera's button
        {"/dev/input/event9", "", true},                // a keyboard not on USB
    };
    // Only a node on the camera's USB device path that has keys qualifies, so event7 is passed
    // over. An empty path finds nothing, even though event9 has an empty path as well.
    EXPECT_EQ(ScanButtonNode(inputs, "/sys/usb1/1-2"), "/dev/input/event8");
    EXPECT_EQ(ScanButtonNode(inputs, "/sys/usb1/1-7"), "");
    EXPECT_EQ(ScanButtonNode(inputs, ""), "");
}

VendorUnit UnitOf(const char* guid, int32_t unit)
{
    VendorUnit facts;
    facts.guid = guid;
    facts.unit = unit;
    // Instruction numbers 10, 13, 24 and 29 map to extension-unit selectors 1 to 4. Any other
    // number has no selector.
    facts.selectors = {{10, 0x01}, {13, 0x02}, {24, 0x03}, {29, 0x04}};
    return facts;
}

std::vector<uint8_t> Descriptors(uint8_t controlInterface = 0)
{
    // The fake descriptors hold extension unit 9 on the given control interface.
    return test::UvcDescriptors(controlInterface, 9);
}

TEST(ExtensionUnit, TheUnitIsFoundByItsGuidInTheDescriptors)
{
    // The first three groups of the GUID text are stored byte-reversed and the rest as written. So
    // byte 0 is 0x70 from "28f03370", byte 4 is 0x11 from "6311", and byte 8 is 0xBA from "ba2c".
    const std::optional<Guid> guid = GuidBytes("28f03370-6311-4a2e-ba2c-6890eb334016");
    ASSERT_TRUE(guid.has_value());
    EXPECT_EQ((*guid)[0], 0x70);
    EXPECT_EQ((*guid)[4], 0x11);
    EXPECT_EQ((*guid)[8], 0xBA);
    // One hex digit short, or a non-hex digit, gives no GUID.
    EXPECT_FALSE(GuidBytes("28f03370-6311-4a2e-ba2c-6890eb33401").has_value());
    EXPECT_FALSE(GuidBytes("28f03370-6311-4a2e-ba2c-6890eb33401g").has_value());

    // Interfaces 0 and -1 both find unit 9. Descriptors built for interface 2 do not.
    EXPECT_EQ(FindExtensionUnit(Descriptors(), *guid, 0), std::optional<uint8_t>(9));
    EXPECT_EQ(FindExtensionUnit(Descriptors(), *guid, -1), std::optional<uint8_t>(9));
    EXPECT_EQ(FindExtensionUnit(Descriptors(2), *guid, 0), std::nullopt);  // another camera's control interface
    const std::optional<Guid> absent = GuidBytes("00000000-0000-0000-0000-000000000001");
    EXPECT_EQ(FindExtensionUnit(Descriptors(), *absent, 0), std::nullopt);
    // Cut anywhere, the bytes never lead the walk outside them.
    const std::vector<uint8_t> whole = Descriptors();
    // Every prefix of the descriptors is walked; the test only needs each call to return.
    for (size_t length = 0; length < whole.size(); ++length)
        FindExtensionUnit(std::vector<uint8_t>(whole.begin(), whole.begin() + length), *guid, 0);
    std::vector<uint8_t> zeroLength = whole;
    // With a zero written at offset 18, the walk must end with no unit rather than loop in place.
    zeroLength[18] = 0;
    EXPECT_EQ(FindExtensionUnit(zeroLength, *guid, 0), std::nullopt);
}

TEST(ExtensionUnit, TheTableSaysWhereEachInstructionGoes)
{
    struct Case {
        const char* what;
        VendorUnit facts;
        uint8_t option;
        std::vector<uint8_t> descriptors;
        uint8_t unit;
        const char* how;
    };
    // Per the cases, the option's unit (12) comes first, then the unit the GUID finds in the
    // descriptors (9), then the table's unit id (6). A table without a vendor unit gives 0 even
    // when the option names 12. Each choice comes with its own reason text in how.
    const Case cases[] = {
        {"by GUID", UnitOf("28f03370-6311-4a2e-ba2c-6890eb334016", 6), 0, Descriptors(), 9,
         "unit 9, found by its GUID 28f03370-6311-4a2e-ba2c-6890eb334016"},
        {"GUID absent, unit id given", UnitOf("00000000-0000-0000-0000-000000000001", 6), 0, Descriptors(), 6,
         "unit 6 of the device-model table (its descriptors hold no unit 00000000-0000-0000-0000-000000000001)"},
        {"GUID absent, no unit id", UnitOf("00000000-0000-0000-0000-000000000001", 0), 0, Descriptors(), 0,
         "its USB descriptors hold no unit 00000000-0000-0000-0000-000000000001"},
        {"unit id", UnitOf("", 6), 0, {}, 6, "unit 6 of the device-model table"},
        {"the option", UnitOf("28f03370-6311-4a2e-ba2c-6890eb334016", 6), 12, Descriptors(), 12,
         "unit 12, as the option v4l2.xu_unit says"},
        {"no unit in the table", VendorUnit{}, 12, Descriptors(), 0,
         "the device-model table names no vendor unit for its model"},
    };
    for (const Case& c : cases) {
        const VendorUnitAccess access = ResolveVendorUnit(c.facts, c.option, c.descriptors, 0);
        EXPECT_EQ(access.unit, c.unit) << c.what;
        EXPECT_EQ(access.how, c.how) << c.what;
        // A selector is mapped only when some unit was resolved. Number 11 is never in the table,
        // so it never has one.
        EXPECT_EQ(access.SelectorOf(10), c.unit != 0 ? std::optional<uint8_t>(1) : std::nullopt) << c.what;
        EXPECT_EQ(access.SelectorOf(11), std::nullopt) << c.what;
    }
}

TEST(ExtensionUnit, PacketsFitTheControlLength)
{
    const uint8_t packet[] = {0x7A, 0x10, 0xA9, 0x00, 0xA7};
    // A packet is padded with zeros up to the control's length (5 to 8 bytes) or cut to it (5 to
    // 3).
    EXPECT_EQ(FitToControl(packet, 5, 8), (std::vector<uint8_t>{0x7A, 0x10, 0xA9, 0x00, 0xA7, 0, 0, 0}));
    EXPECT_EQ(FitToControl(packet, 5, 3), (std::vector<uint8_t>{0x7A, 0x10, 0xA9}));

    uint8_t buffer[6];
    std::fill(std::begin(buffer), std::end(buffer), 0xEE);
    // The rest of the caller's buffer is zeroed, replacing the 0xEE filler. A longer answer is cut
    // to the buffer's size.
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
    // Errors meaning the control or request is unknown map to NOT_SUPPORTED; ENODEV means the
    // device is gone; EIO and EPIPE both map to an I/O failure.
    for (const Case& c : {Case{ENOENT, DVX_ERROR_NOT_SUPPORTED}, Case{EINVAL, DVX_ERROR_NOT_SUPPORTED},
                          Case{ENOTTY, DVX_ERROR_NOT_SUPPORTED}, Case{ENODEV, DVX_ERROR_NO_DEVICE},
                          Case{ETIMEDOUT, DVX_ERROR_TIMEOUT}, Case{EIO, DVX_ERROR_IO}, Case{EPIPE, DVX_ERROR_IO}})
        EXPECT_EQ(ExtensionErrorCode(c.error), c.code) << c.error;
}

}  // namespace
}  // namespace velm::dvx::v4l2
