// The vendor instructions as the service sends them: stills (10, 13), the
// configuration block (24), the buzzer (29), and the scan button.
#include "DvxTestSupport.h"
#include "device/ConfigBlock.h"

#include "common/LibIMK.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <thread>

namespace velm::dvx::test {
namespace {

using namespace std::chrono_literals;

const std::vector<uint8_t> kTakeStill = {0x7A, 0x10, 0xA9, 0x00, 0xA7};
const std::vector<uint8_t> kAcknowledge = {0x7A, 0x20, 0xA9, 0x00, 0xA7};

int32_t Send(void* instance, int32_t instruction, const std::vector<uint8_t>& packet)
{
    // The packet's size is passed as its length, so a short packet tests the library's own length
    // check.
    return DVX_SendInstruct(instance, instruction, packet.data(), static_cast<int32_t>(packet.size()));
}

std::vector<std::pair<int32_t, int32_t>> SizesOf(const std::vector<Collector::Image>& stills)
{
    std::vector<std::pair<int32_t, int32_t>> sizes;
    for (const Collector::Image& still : stills)
        sizes.emplace_back(still.width, still.height);
    return sizes;
}

class DvxStills : public VirtualCameraTest {
protected:
    // Starts an instance of the given model and opens its main camera at 1536x1152. Model 15 opens
    // "KB52S", model 1 opens "VELM V500", and every other model opens "KB52W".
    void* OpenMain(int model, Collector& collector)
    {
        void* instance = StartedInstance(model);
        const char16_t* name = model == 15 ? u"KB52S" : model == 1 ? u"VELM V500" : u"KB52W";
        EXPECT_EQ(OpenCamera(instance, name, 1536, 1152, collector), DVX_OK);
        return instance;
    }
};

TEST_F(DvxStills, TakeStillGivesTheLargeThenTheSmallImage)
{
    Collector& collector = NewCollector();
    void* instance = OpenMain(5, collector);
    // Instruction 13 is sent with kAcknowledge both before and after the still. The status line
    // checked at the end counts one still and two acknowledgements.
    ASSERT_EQ(Send(instance, 13, kAcknowledge), DVX_OK);
    ASSERT_EQ(Send(instance, 10, kTakeStill), DVX_OK);
    ASSERT_TRUE(collector.WaitUntil([](const Collector& c) { return c.Stills().size() >= 2; }));
    const std::vector<Collector::Image> stills = collector.Stills();
    using Sizes = std::vector<std::pair<int32_t, int32_t>>;
    // The large image comes first, then the small one at the size the camera was opened with.
    EXPECT_EQ(SizesOf(stills), (Sizes{{4608, 3456}, {1536, 1152}}));
    // Each still's size is checked three ways: the collector's record, the EXIF the service reads,
    // and the decoded pixels. All three must agree.
    for (const Collector::Image& still : stills) {
        // The size the service reads from the still's EXIF, and the pixels.
        void* imk = IMK_Create();
        int32_t exifWidth = 0, exifHeight = 0, width = 0, height = 0;
        EXPECT_EQ(IMK_JPEG_EXIF(imk, still.jpeg.data(), static_cast<uint32_t>(still.jpeg.size()), &exifWidth,
                                &exifHeight, nullptr, nullptr),
                  0);
        IMK_Delete(imk);
        EXPECT_EQ(exifWidth, still.width);
        EXPECT_EQ(exifHeight, still.height);
        ASSERT_TRUE(DecodeJpeg(still.jpeg, &width, &height));
        EXPECT_EQ(width, still.width);
        EXPECT_EQ(height, still.height);
    }
    ASSERT_EQ(Send(instance, 13, kAcknowledge), DVX_OK);
    EXPECT_NE(Control("status").find("stills 1, acknowledged 2"), std::string::npos) << Control("status");
}

TEST_F(DvxStills, StillCarriesExifThatAnIndependentReaderSees)
{
    Collector& collector = NewCollector();
    void* instance = OpenMain(5, collector);
    ASSERT_EQ(Control("still"), "ok");  // unrequested, as the camera's own button sends one
    ASSERT_TRUE(collector.WaitUntil([](const Collector& c) { return c.Stills().size() >= 2; }));
    const std::string path = Folder() + "/small.jpg";
    const std::vector<uint8_t> small = collector.Stills()[1].jpeg;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(small.data()), static_cast<std::streamsize>(small.size()));
    // An outside reader, Python with PIL, reads the Make and Model tags and the Exif sub-IFD's
    // pixel width and height. This checks that the EXIF parses outside this library, not only in
    // IMK.
    const std::string command =
        "/usr/bin/python3 -c \"import sys; from PIL import Image; e = Image.open(sys.argv[1])"
        ".getexif(); x = e.get_ifd(0x8769); print(e[0x10F], e[0x110], x[0xA002], x[0xA003])\" " +
        path;
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char line[256] = {};
    const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
    pclose(pipe);
    ASSERT_TRUE(read);
    EXPECT_EQ(std::string(line), "VELM KB52W 1536 1152\n");
    (void)instance;
}

TEST_F(DvxStills, LoseStillDropsOnlyTheNextSmallImage)
{
    Collector& collector = NewCollector();
    void* instance = OpenMain(5, collector);
    // Only the next small image is lost. The following pair comes whole, so three stills arrive in
    // total.
    ASSERT_EQ(Control("lose-still"), "ok");
    ASSERT_EQ(Send(instance, 10, kTakeStill), DVX_OK);
    ASSERT_TRUE(collector.WaitUntil([](const Collector& c) { return c.Stills().size() >= 1; }));
    // Stills are made in order: the next pair's large image follows the lost small one.
    ASSERT_EQ(Send(instance, 10, kTakeStill), DVX_OK);
    ASSERT_TRUE(collector.WaitUntil([](const Collector& c) { return c.Stills().size() >= 3; }));
    using Sizes = std::vector<std::pair<int32_t, int32_t>>;
    EXPECT_EQ(SizesOf(collector.Stills()), (Sizes{{4608, 3456}, {4608, 3456}, {1536, 1152}}));
}

TEST_F(DvxStills, ModelFifteenStillsAndOtherModelsNone)
{
    Collector& stills = NewCollector();
    void* instance = OpenMain(15, stills);
    ASSERT_EQ(Send(instance, 10, kTakeStill), DVX_OK);
    ASSERT_TRUE(stills.WaitUntil([](const Collector& c) { return c.Stills().size() >= 2; }));
    EXPECT_EQ(stills.Stills()[0].width, 4608);
    DVX_CloseDevice(instance);

    // The second instance gets its own control socket, so it does not clash with the first
    // instance's socket.
    void* noStills = StartedInstance(1, {{"virtual.control", Folder() + "/v500.sock"}});
    Collector& collector = NewCollector();
    ASSERT_EQ(OpenCamera(noStills, u"VELM V500", 1536, 1152, collector), DVX_OK);
    EXPECT_EQ(Send(noStills, 10, kTakeStill), DVX_ERROR_NOT_SUPPORTED);
}

// A camera without the vendor unit: instruction 10 is refused, and the
// still comes from the stream at the size asked for, without EXIF.
TEST_F(DvxStills, WithoutTheVendorUnitTheStillComesFromTheStream)
{
    Collector& collector = NewCollector();
    void* instance = OpenMain(5, collector);
    // A still from the stream needs frames, and before StartPreview none flow, so the call is busy
    // rather than failing.
    EXPECT_EQ(DVX_CaptureStill(instance, 3672, 2754), DVX_ERROR_BUSY);  // no frames flow yet
    ASSERT_EQ(Control("vendor-unit off"), "ok");
    EXPECT_EQ(Send(instance, 10, kTakeStill), DVX_ERROR_NOT_SUPPORTED);
    ASSERT_EQ(DVX_StartPreview(instance), DVX_OK);
    EXPECT_EQ(DVX_CaptureStill(instance, 0, 2754), DVX_ERROR_INVALID_ARGUMENT);
    // 3600x2700 is not a mode of the camera, so the still is taken at 3672x2754, the nearest mode
    // that is at least that large.
    ASSERT_EQ(DVX_CaptureStill(instance, 3600, 2700), DVX_OK);  // the nearest larger mode
    ASSERT_TRUE(collector.WaitUntil([](const Collector& c) { return !c.Stills().empty(); }));
    const Collector::Image still = collector.Stills()[0];
    EXPECT_EQ(std::make_pair(still.width, still.height), std::make_pair(3672, 2754));
    int32_t width = 0, height = 0;
    ASSERT_TRUE(DecodeJpeg(still.jpeg, &width, &height));
    EXPECT_EQ(std::make_pair(width, height), std::make_pair(3672, 2754));
    // Taken, the next may be asked for; none other came meanwhile.
    ASSERT_EQ(DVX_CaptureStill(instance, 1600, 1200), DVX_OK);
    ASSERT_TRUE(collector.WaitUntil([](const Collector& c) { return c.Stills().size() >= 2; }));
    EXPECT_EQ(collector.Stills()[1].width, 1600);
    DVX_CloseDevice(instance);
    // After close the instance refuses stills, instead of failing in another way.
    EXPECT_EQ(DVX_CaptureStill(instance, 1600, 1200), DVX_ERROR_NOT_OPEN);
}

TEST_F(DvxStills, InstructionRefusals)
{
    Collector& collector = NewCollector();
    void* instance = OpenMain(5, collector);
    struct Case {
        int32_t instruction;
        std::vector<uint8_t> packet;
        int32_t expected;
    };
    // The first case differs from kTakeStill only in its last byte, and the second stops after
    // three bytes; both are refused as invalid. Instructions 11 and -1 are refused as not
    // supported, whatever their packet.
    const Case cases[] = {
        {10, {0x7A, 0x10, 0xA9, 0x00, 0xA6}, DVX_ERROR_INVALID_ARGUMENT},
        {10, {0x7A, 0x10, 0xA9}, DVX_ERROR_INVALID_ARGUMENT},
        {13, {0x7A, 0x10, 0xA9, 0x00, 0xA7}, DVX_ERROR_INVALID_ARGUMENT},
        {24, {0x00, 0x30}, DVX_ERROR_INVALID_ARGUMENT},
        {29, {0x7A, 0x60, 0x00, 0x32, 0xFA}, DVX_ERROR_INVALID_ARGUMENT},
        {11, {0x7A, 0x10, 0xA9, 0x00, 0xA7}, DVX_ERROR_NOT_SUPPORTED},
        {-1, {0x00}, DVX_ERROR_NOT_SUPPORTED},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Send(instance, c.instruction, c.packet), c.expected) << c.instruction;
    uint8_t buffer[30] = {};
    EXPECT_EQ(DVX_SendInstruct(instance, 10, nullptr, 5), DVX_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(DVX_SendInstruct(instance, 10, buffer, 0), DVX_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(DVX_RecvInstruct(instance, 77, buffer, 30), DVX_ERROR_NOT_SUPPORTED);
    // Nothing was asked that has an answer.
    EXPECT_EQ(DVX_RecvInstruct(instance, 24, buffer, 30), DVX_ERROR_IO);
    EXPECT_EQ(DVX_RecvInstruct(instance, 29, buffer, 30), DVX_ERROR_IO);
    EXPECT_TRUE(collector.Stills().empty());

    // The vendor unit belongs to the main camera.
    void* face = StartedInstance();
    Collector& faceFrames = NewCollector();
    ASSERT_EQ(OpenCamera(face, u"KB52W FACE", 1280, 720, faceFrames), DVX_OK);
    EXPECT_EQ(Send(face, 10, kTakeStill), DVX_ERROR_NOT_SUPPORTED);
}

// The service's reading of the block: size request, size answer, block
// request, then receives of at most the buffer length until all is there.
struct BlockCase {
    int model;
    size_t buffer;
};

class DvxConfigBlock : public VirtualCameraTest, public ::testing::WithParamInterface<BlockCase> {};

TEST_P(DvxConfigBlock, ReadsAsTheServiceReadsIt)
{
    const BlockCase c = GetParam();
    void* instance = StartedInstance(c.model);
    Collector& collector = NewCollector();
    ASSERT_EQ(OpenCamera(instance, c.model == 15 ? u"KB52S" : u"KB52W", 1536, 1152, collector), DVX_OK);

    std::vector<uint8_t> buffer(c.buffer, 0);
    // The request is sent in a buffer of the case's length. Byte 1 selects which request it is,
    // here the size request and below the block request.
    buffer[1] = 0x10;
    ASSERT_EQ(Send(instance, 24, buffer), DVX_OK);
    // Filling the buffer with 0xEE first means bytes the receive does not write stand out.
    std::fill(buffer.begin(), buffer.end(), 0xEE);
    ASSERT_EQ(DVX_RecvInstruct(instance, 24, buffer.data(), static_cast<int32_t>(buffer.size())), DVX_OK);
    // The size answer is read little-endian from the first two bytes.
    const size_t size = buffer[0] | (buffer[1] << 8);
    ASSERT_GT(size, 0u);

    std::fill(buffer.begin(), buffer.end(), 0);
    buffer[1] = 0x20;
    ASSERT_EQ(Send(instance, 24, buffer), DVX_OK);
    std::vector<uint8_t> block;
    int pieces = 0;
    while (block.size() < size) {
        ASSERT_EQ(DVX_RecvInstruct(instance, 24, buffer.data(), static_cast<int32_t>(buffer.size())), DVX_OK);
        // The last receive may carry more than is still needed, so only the remainder is kept.
        const size_t piece = std::min(buffer.size(), size - block.size());
        block.insert(block.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(piece));
        // The limit of 100 receives stops the loop if the data never completes the block.
        ASSERT_LT(++pieces, 100);
    }
    // Each receive brings at most one buffer of data: a 100-byte block read through a 16-byte
    // buffer takes (100 + 15) / 16 = 7 receives.
    EXPECT_EQ(pieces, static_cast<int>((size + c.buffer - 1) / c.buffer));

    const std::optional<dvx_config_block> parsed = sim::camera::ReadConfigBlock(block.data(), block.size());
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->model, c.model);
    EXPECT_EQ(parsed->largestWidth, 4608);
    EXPECT_EQ(parsed->largestHeight, 3456);
    char serial[DVX_SERIAL_LENGTH];
    ASSERT_EQ(DVX_GetSerialNumber(instance, c.model, serial), DVX_OK);
    EXPECT_EQ(std::string(parsed->serial, sizeof parsed->serial), std::string(serial, DVX_SERIAL_LENGTH));
}

INSTANTIATE_TEST_SUITE_P(Buffers, DvxConfigBlock,
                         ::testing::Values(BlockCase{5, 4096}, BlockCase{15, 1024}, BlockCase{5, 16}, BlockCase{5, 7}));

using DvxBuzzer = VirtualCameraTest;

TEST_F(DvxBuzzer, SetThenGetRoundTrip)
{
    void* instance = StartedInstance();
    Collector& collector = NewCollector();
    ASSERT_EQ(OpenCamera(instance, u"KB52W", 1536, 1152, collector), DVX_OK);
    for (const bool on : {true, false, true}) {
        std::vector<uint8_t> set(30, 0);
        // Each round sets the buzzer on or off and then reads it back. Because the last value set
        // is on, the status line must report it on.
        set[0] = 0x7A, set[1] = on ? 0x40 : 0x50, set[2] = 0x00, set[3] = 0x32, set[4] = 0xFA;
        ASSERT_EQ(Send(instance, 29, set), DVX_OK);
        std::vector<uint8_t> get(30, 0);
        get[0] = 0x7A, get[1] = 0x80, get[2] = 0xBD, get[3] = 0xB2, get[4] = 0xA7;
        ASSERT_EQ(Send(instance, 29, get), DVX_OK);
        // The answer is prefilled with 0xEE, so both the state byte and the final zero must have
        // been written by the receive.
        std::vector<uint8_t> answer(30, 0xEE);
        ASSERT_EQ(DVX_RecvInstruct(instance, 29, answer.data(), 30), DVX_OK);
        EXPECT_EQ(answer[2], on ? 1 : 0);
        EXPECT_EQ(answer[29], 0);
    }
    EXPECT_NE(Control("status").find("buzzer on"), std::string::npos);
}

TEST_F(DvxBuzzer, ModelsWithoutABuzzerRefuseIt)
{
    void* instance = StartedInstance(15);
    Collector& collector = NewCollector();
    ASSERT_EQ(OpenCamera(instance, u"KB52S", 1536, 1152, collector), DVX_OK);
    std::vector<uint8_t> set = {0x7A, 0x40, 0x00, 0x32, 0xFA};
    // Model 15 has no buzzer, so instruction 29 is refused even with a well-formed set packet.
    EXPECT_EQ(Send(instance, 29, set), DVX_ERROR_NOT_SUPPORTED);
}

using DvxScanButton = VirtualCameraTest;

TEST_F(DvxScanButton, PressesReachTheCallbackUntilStopped)
{
    void* instance = StartedInstance();
    Collector& collector = NewCollector();
    // Scan detection needs an open camera and a callback. It is refused with each of these missing
    // before it is accepted.
    EXPECT_EQ(DVX_StartDetectHardwareScan(instance, 5, &Collector::OnScan, &collector), DVX_ERROR_NOT_OPEN);
    ASSERT_EQ(OpenCamera(instance, u"KB52W", 1536, 1152, collector), DVX_OK);
    EXPECT_EQ(DVX_StartDetectHardwareScan(instance, 5, nullptr, &collector), DVX_ERROR_INVALID_ARGUMENT);
    ASSERT_EQ(DVX_StartDetectHardwareScan(instance, 5, &Collector::OnScan, &collector), DVX_OK);
    ASSERT_EQ(Control("scan"), "ok");
    ASSERT_EQ(Control("scan"), "ok");
    ASSERT_TRUE(collector.WaitUntil([](const Collector& c) { return c.ScanCount() >= 2; }));
    ASSERT_EQ(DVX_StopDetectHardwareScan(instance), DVX_OK);
    // This press comes after the stop, so it must not reach the callback.
    ASSERT_EQ(Control("scan"), "ok");  // nobody listens
    // The camera handles its events in order: once a still that was asked
    // for after the press has arrived, the press was handled.
    ASSERT_EQ(Control("still"), "ok");
    // The still is used as a marker: once it arrives, the press sent before it has been handled,
    // so the count of 2 is final.
    ASSERT_TRUE(collector.WaitUntil([](const Collector& c) { return c.Stills().size() >= 2; }));
    EXPECT_EQ(collector.ScanCount(), 2u);
}

TEST_F(DvxScanButton, ScanNeedsTheMainCameraOpen)
{
    StartedInstance();
    // With no camera open, both control commands return an error text instead of "ok".
    EXPECT_EQ(Control("scan"), "error: the main camera is not open");
    EXPECT_EQ(Control("still"), "error: the main camera is not open");
}

}  // namespace
}  // namespace velm::dvx::test
