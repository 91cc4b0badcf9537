// The simulated camera's device side on its own: the configuration block,
// the control-line parser, serial numbers, the picture table and the
// firmware.
#include "control/ControlCommand.h"
#include "device/CameraDevice.h"
#include "device/CameraFirmware.h"
#include "device/ConfigBlock.h"
#include "device/FrameRenderer.h"
#include "control/ControlClient.h"
#include "platform/tests/TempFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

namespace velm::sim::camera {
namespace {

// Builds model 7's block, reads it back and checks that a short buffer and single flipped bits are
// refused.
TEST(ConfigBlock, RoundTripAndDamage)
{
    ConfigBlockContent content;
    content.model = 7;
    content.serial = "VLM7123456789012";
    content.largestWidth = 5248;
    content.largestHeight = 3936;
    content.platenLongSideMm = 420;
    std::vector<uint8_t> bytes = BuildConfigBlock(content);
    ASSERT_EQ(bytes.size(), 64u);
    // The block opens with its magic, which is readable as text.
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "VDCB");

    const std::optional<dvx_config_block> block = ReadConfigBlock(bytes.data(), bytes.size());
    ASSERT_TRUE(block.has_value());
    EXPECT_EQ(block->model, 7);
    // 5248 × 25.4 / 420 = 317.4, which lround takes down to 317.
    EXPECT_EQ(block->dpi, 317);  // 5248 pixels over 420 mm
    EXPECT_EQ(std::string(block->serial, 16), content.serial);
    // Corners come from the fixed table, x then y: index 0 is the first corner's x and index 4 is
    // the third corner's x.
    EXPECT_EQ(block->platen[0], 300);
    EXPECT_EQ(block->platen[4], 9700);

    // One byte short fails the length check before anything is read.
    EXPECT_FALSE(ReadConfigBlock(bytes.data(), bytes.size() - 1).has_value());
    // Byte 0 is in the magic, byte 30 in the serial (bytes 20 to 35) and byte 63 in crc32; each
    // flip must be caught by one of the checks.
    for (size_t at : {size_t{0}, size_t{8}, size_t{30}, size_t{63}}) {
        std::vector<uint8_t> damaged = bytes;
        damaged[at] ^= 0x01;
        EXPECT_FALSE(ReadConfigBlock(damaged.data(), damaged.size()).has_value()) << at;
    }
}

TEST(ConfigBlock, Crc32IsTheStandardOne)
{
    const std::string check = "123456789";
    // 0xCBF43926 is the usual CRC-32 check value for "123456789", so blocks summed elsewhere with
    // that CRC agree.
    EXPECT_EQ(Crc32(reinterpret_cast<const uint8_t*>(check.data()), check.size()), 0xCBF43926u);
}

TEST(ControlLines, AcceptedCommands)
{
    using control::CommandKind;
    struct Case {
        const char* line;
        CommandKind kind;
        int camera;
        int32_t count;
    };
    // Leading, trailing and repeated spaces and a trailing \n or \r\n are accepted; camera is
    // kAllCameras and count is 0 unless they are named.
    const Case cases[] = {
        {"unplug", CommandKind::Unplug, control::kAllCameras, 0},
        {"unplug 1", CommandKind::Unplug, 1, 0},
        {"  plug   0  ", CommandKind::Plug, 0, 0},
        {"scan\n", CommandKind::Scan, control::kAllCameras, 0},
        {"still", CommandKind::Still, control::kAllCameras, 0},
        {"lose-still", CommandKind::LoseStill, control::kAllCameras, 0},
        {"corrupt 0", CommandKind::Corrupt, control::kAllCameras, 0},
        {"corrupt 10000", CommandKind::Corrupt, control::kAllCameras, 10000},
        {"fps 1", CommandKind::Fps, control::kAllCameras, 1},
        {"status\r\n", CommandKind::Status, control::kAllCameras, 0},
    };
    for (const Case& c : cases) {
        const control::ParsedCommand parsed = control::ParseControlLine(c.line);
        ASSERT_TRUE(parsed.ok) << c.line << ": " << parsed.error;
        EXPECT_EQ(parsed.command.kind, c.kind) << c.line;
        EXPECT_EQ(parsed.command.camera, c.camera) << c.line;
        EXPECT_EQ(parsed.command.count, c.count) << c.line;
    }
    EXPECT_EQ(control::ParseControlLine("page /tmp/form.png").command.page, "/tmp/form.png");
    const control::ParsedCommand sheet = control::ParseControlLine("page sheet");
    EXPECT_EQ((sheet.ok, sheet.command.kind, sheet.command.page), (true, CommandKind::Page, std::string()));
    // Refused: no argument, a relative path, and two paths.
    for (const char* refused : {"page", "page form.png", "page /a /b"})
        EXPECT_FALSE(control::ParseControlLine(refused).ok) << refused;
    // Only "ok" as the whole first word counts, so "error: ok" and "okay" do not.
    EXPECT_TRUE(control::IsOkAnswer("ok"));
    EXPECT_TRUE(control::IsOkAnswer("ok model 5"));
    EXPECT_FALSE(control::IsOkAnswer("okay"));
    EXPECT_FALSE(control::IsOkAnswer("error: ok"));
}

TEST(SerialNumbers, SixteenCharactersVaryingWithTheSeed)
{
    // Model 999 is in no table and still gets a serial; the same model and seed always give the
    // same serial, and another seed gives another.
    for (int32_t model : {1, 5, 15, 999}) {
        const std::string serial = DeviceSerialNumber(model, 1);
        EXPECT_EQ(serial.size(), 16u);
        // rfind from position 0 returns 0 only when the serial starts with VLM followed by the
        // model number.
        EXPECT_EQ(serial.rfind("VLM" + std::to_string(model), 0), 0u);
        EXPECT_EQ(serial, DeviceSerialNumber(model, 1));
        EXPECT_NE(serial, DeviceSerialNumber(model, 2));
    }
}

TEST(PictureSettingsTable, DefaultLeavesThePictureAndSettingsMoveIt)
{
    // The defaults (brightness 0, contrast 32) give gain 1, so every value maps to itself.
    const std::vector<uint8_t> neutral = PictureTable({});
    for (int value = 0; value < 256; ++value)
        ASSERT_EQ(neutral[value], value);
    // Brightness 64 at gain 1: 100 + 64 = 164, and 250 + 64 = 314 clamps to 255.
    const std::vector<uint8_t> brighter = PictureTable({64, 32});
    EXPECT_EQ(brighter[100], 164);
    EXPECT_EQ(brighter[250], 255);
    // Contrast 0 is gain 0, so every value collapses to the midpoint.
    const std::vector<uint8_t> flat = PictureTable({0, 0});
    EXPECT_EQ(flat[0], 128);
    EXPECT_EQ(flat[255], 128);
    // Gain 2: (138 − 128) × 2 + 128 = 148, and (20 − 128) × 2 + 128 = −88, which clamps to 0.
    const std::vector<uint8_t> steep = PictureTable({0, 64});
    EXPECT_EQ(steep[138], 148);
    EXPECT_EQ(steep[20], 0);
}

TEST(Firmware, BlockTransferStateMachine)
{
    ModelTraits traits = TraitsOf(5);
    // Model 5 has the block feature; the block here is ten 0xAB bytes.
    CameraFirmware firmware(traits, std::vector<uint8_t>(10, 0xAB));
    uint8_t buffer[4] = {};
    const uint8_t sizeRequest[] = {0x00, 0x10};
    const uint8_t dataRequest[] = {0x00, 0x20};
    EXPECT_THROW(firmware.Receive(24, buffer, 4), FirmwareRefusal);  // nothing asked yet
    firmware.Send(24, sizeRequest, 2);
    // After the size request, the answer's first bytes give the length 10.
    firmware.Receive(24, buffer, 4);
    EXPECT_EQ(buffer[0], 10);
    EXPECT_EQ(buffer[1], 0);
    firmware.Send(24, dataRequest, 2);
    // Ten bytes in four-byte receives: 4, then 4, then 2.
    firmware.Receive(24, buffer, 4);
    firmware.Receive(24, buffer, 4);
    firmware.Receive(24, buffer, 4);
    // The last receive holds two block bytes followed by zeros, not what the previous receive left
    // in the buffer.
    EXPECT_EQ(buffer[1], 0xAB);  // the last two bytes of ten
    EXPECT_EQ(buffer[2], 0x00);
    try {
        firmware.Receive(24, buffer, 4);  // the whole block went out
        ADD_FAILURE() << "a receive after the block";
    } catch (const FirmwareRefusal& refusal) {
        EXPECT_EQ(refusal.Reason(), Refusal::NothingToAnswer);
    }
}

TEST(Firmware, FeaturesFollowTheModel)
{
    struct Case {
        int32_t model;
        bool stills, block, buzzer;
    };
    // Only 5 and 7 have the buzzer; 6 and 15 have stills and the block without it; 1 and 14 have
    // neither.
    for (const Case& c : {Case{5, true, true, true}, Case{7, true, true, true}, Case{6, true, true, false},
                          Case{15, true, true, false}, Case{1, false, false, false}, Case{14, false, false, false}}) {
        const ModelTraits traits = TraitsOf(c.model);
        EXPECT_EQ(traits.stills, c.stills) << c.model;
        EXPECT_EQ(traits.configBlock, c.block) << c.model;
        EXPECT_EQ(traits.buzzer, c.buzzer) << c.model;
    }
    EXPECT_EQ(TraitsOf(7).captureSizes.front(), (FrameSize{5248, 3936}));
    EXPECT_EQ(TraitsOf(13).captureSizes.front(), (FrameSize{4160, 3120}));
    // Starting at a listed size keeps it and the smaller ones; an unlisted size starts the list at
    // 1920 × 1080.
    EXPECT_EQ(SecondCameraSizes({3072, 1728}), (std::vector<FrameSize>{{3072, 1728}, {1920, 1080}, {1280, 720}}));
    EXPECT_EQ(SecondCameraSizes({0, 0}), (std::vector<FrameSize>{{1920, 1080}, {1280, 720}}));
}

// What the device did to an open camera.
struct RecordingLink : OpenCameraLink {
    // Counts each call the device makes; atomics keep the test's reads defined whichever thread
    // made the call.
    std::atomic<int> gone{0}, scans{0}, stills{0};
    void MarkGone() override { ++gone; }
    void PressScan() override { ++scans; }
    void TakeStill(bool) override { ++stills; }
};

// The device through its control socket, with a camera attached as the
// camera library attaches it, and the log lines it writes.
TEST(Device, ControlLinesReachTheOpenCameraAndTheLog)
{
    const platform::test::TempFolder folder;
    DeviceSettings settings;
    settings.model.model = 5;
    settings.model.name1 = "KB52W";
    settings.model.camera = "KB52W";
    settings.model.second = "KB52W FACE";
    settings.controlPath = folder / "camera.sock";
    std::mutex linesMutex;
    std::vector<std::string> lines;
    // Log lines are collected under a mutex, the same one that is taken before they are read at
    // the end.
    CameraDevice device(settings, [&](const std::string& line) {
        std::lock_guard<std::mutex> lock(linesMutex);
        lines.push_back(line);
    });
    const control::ControlClient client(settings.controlPath);
    // Before Attach, control lines that act on the main camera are answered with an error.
    EXPECT_EQ(client.Send("scan"), "error: the main camera is not open");

    RecordingLink link, other;
    device.Attach(kMainCamera, &link);
    try {
        // The main camera takes one link at a time, so a second Attach is refused with
        // AlreadyOpen.
        device.Attach(kMainCamera, &other);
        ADD_FAILURE() << "a second open of the main camera";
    } catch (const CameraOpenRefused& refusal) {
        EXPECT_EQ(refusal.Reason(), OpenRefusal::AlreadyOpen);
    }
    // Scan, still and unplug each reach the attached link once, and after the unplug only the
    // second camera is listed.
    EXPECT_EQ(client.Send("scan"), "ok");
    EXPECT_EQ(client.Send("still"), "ok");
    EXPECT_EQ(client.Send("unplug 0"), "ok");
    EXPECT_EQ(link.scans, 1);
    EXPECT_EQ(link.stills, 1);
    EXPECT_EQ(link.gone, 1);
    ASSERT_EQ(device.ListCameras().size(), 1u);
    EXPECT_EQ(device.ListCameras().front().name, "KB52W FACE");
    device.Detach(kMainCamera, &link);
    try {
        // After Detach the camera is still unplugged, so the refusal is Unplugged, not
        // AlreadyOpen.
        device.Attach(kMainCamera, &other);
        ADD_FAILURE() << "an open of an unplugged camera";
    } catch (const CameraOpenRefused& refusal) {
        EXPECT_EQ(refusal.Reason(), OpenRefusal::Unplugged);
    }

    std::lock_guard<std::mutex> lock(linesMutex);
    ASSERT_GE(lines.size(), 2u);
    // The first line names the control socket; the last records the unplug line with its answer.
    EXPECT_EQ(lines.front(), "DVX::Virtual, control socket: " + settings.controlPath);
    EXPECT_EQ(lines.back(), "DVX::Virtual, command \"unplug 0\": ok");
}

TEST(ControlLines, FaceCommands)
{
    using control::CommandKind;
    using control::FaceAction;
    struct Accepted {
        const char* line;
        FaceAction action;
        int32_t first, second;
    };
    // Mask on is stored as first = 1. Person and photo numbers run from 0 to 99999, turn from −30
    // to 30 and −20 to 20, and move from −25 to 25.
    const Accepted accepted[] = {
        {"face person 7", FaceAction::Person, 7, 0}, {"face photo 99999", FaceAction::Photo, 99999, 0},
        {"face none", FaceAction::Nobody, 0, 0},      {"face turn -30", FaceAction::Turn, -30, 0},
        {"face turn 12 -20", FaceAction::Turn, 12, -20}, {"face move -25 25", FaceAction::Move, -25, 25},
        {"face mask on", FaceAction::Mask, 1, 0},
    };
    for (const Accepted& a : accepted) {
        const control::ParsedCommand parsed = control::ParseControlLine(a.line);
        ASSERT_TRUE(parsed.ok) << a.line << ": " << parsed.error;
        EXPECT_EQ(parsed.command.kind, CommandKind::Face) << a.line;
        EXPECT_EQ(parsed.command.face, a.action) << a.line;
        EXPECT_EQ(parsed.command.first, a.first) << a.line;
        EXPECT_EQ(parsed.command.second, a.second) << a.line;
    }
    // Refused: missing or extra arguments, values just outside each range, non-numbers and unknown
    // face actions.
    for (const char* refused : {"face", "face person", "face person -1", "face person 100000", "face photo x",
                                "face none 1", "face turn 31", "face turn -", "face turn 1 21", "face turn 1 2 3",
                                "face move 1", "face move 26 0", "face move --1 0", "face mask maybe", "face smile"})
        EXPECT_FALSE(control::ParseControlLine(refused).ok) << refused;
}

// The face commands through the control socket change what the second
// camera's renderer draws.
TEST(Device, FaceCommandsChangeWhoTheSecondCameraSees)
{
    const platform::test::TempFolder folder;
    DeviceSettings settings;
    settings.model.model = 5;
    settings.model.name1 = "KB52W";
    settings.model.camera = "KB52W";
    settings.model.second = "KB52W FACE";
    settings.controlPath = folder / "camera.sock";
    CameraDevice device(settings, nullptr);
    const control::ControlClient client(settings.controlPath);
    FrameRenderer renderer(SceneKind::Face, settings.seed);
    // Reads the device's current look and generation and passes both to the renderer, which
    // rebuilds its face scene only when the generation is new.
    const auto follow = [&] {
        uint32_t generation = 0;
        const sim::FaceLook look = device.FaceNow(&generation);
        renderer.UseFace(generation, look);
        return look;
    };
    // Uses the same size, variant, settings and quality as the later render, so any difference
    // comes from the face.
    const std::vector<uint8_t> first = renderer.Render(320, 180, 0, {}, 90);

    EXPECT_EQ(client.Send("face person 7"), "ok");
    sim::FaceLook look = follow();
    EXPECT_EQ((look.kind == sim::FaceLook::Kind::Person && look.person == 7u), true);
    EXPECT_NE(renderer.Render(320, 180, 0, {}, 90), first);
    EXPECT_EQ(client.Send("face turn 10 -5"), "ok");
    EXPECT_EQ(client.Send("face move 5 -3"), "ok");
    // The switch to a photo keeps the turn and move set before it, as the checks below show.
    EXPECT_EQ(client.Send("face photo 7"), "ok");
    look = follow();
    EXPECT_EQ(look.kind, sim::FaceLook::Kind::Photo);
    EXPECT_EQ(look.person, 7u);
    EXPECT_EQ(look.yaw, 10.0);
    EXPECT_EQ(look.roll, -5.0);
    // Move is given in percent: 5 becomes 0.05 and -3 becomes -0.03.
    EXPECT_DOUBLE_EQ(look.dx, 0.05);
    EXPECT_DOUBLE_EQ(look.dy, -0.03);
    const std::string status = client.Send("status");
    // status reports the face state in the same words as the commands that set it.
    EXPECT_NE(status.find("face photo 7 turn 10 -5 move 5 -3 mask off"), std::string::npos) << status;
    EXPECT_EQ(client.Send("face none"), "ok");
    EXPECT_EQ(follow().kind, sim::FaceLook::Kind::Nobody);
    // 40 is outside −30 to 30, so the line is refused with the ranges in the answer.
    EXPECT_EQ(client.Send("face turn 40"), "error: YAW is a whole number from -30 to 30, ROLL from -20 to 20");
}

// A model without a second camera has nobody to show.
TEST(Device, FaceCommandsNeedASecondCamera)
{
    DeviceSettings settings;
    settings.model.model = 5;
    settings.model.name1 = "KB52W";
    settings.model.camera = "KB52W";
    // No second name is set, so this model has no second camera; Execute answers the line
    // directly, without the socket.
    CameraDevice device(settings, nullptr);
    EXPECT_EQ(device.Execute("face person 1"), "error: this model has no second camera");
}

}  // namespace
}  // namespace velm::sim::camera
