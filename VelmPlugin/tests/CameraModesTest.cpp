#include "camera/CameraModes.h"
#include "camera/VendorInstructions.h"
#include "common/DeviceModelTable.h"

#include <gtest/gtest.h>

#include <string>

namespace velm {
namespace {

std::string Text(const SizeList& list)
{
    std::string text;
    for (const Size& size : list)
        text += std::to_string(size.width) + "x" + std::to_string(size.height) + " ";
    return text;
}

const DeviceModelTable& ShippedTable()
{
    static const DeviceModelTable table = [] {
        DeviceModelTable loaded;
        std::string error;
        EXPECT_TRUE(loaded.Load(VELM_MODEL_TABLE, &error)) << error;
        return loaded;
    }();
    return table;
}

// The capture lists and video modes of camera 0 as the design gives them,
// against the shipped device-model table.
TEST(CameraModes, EveryModelHasItsListAndVideoMode)
{
    const struct Case {
        int32_t model;
        const char* list;
        Size mode;
    } cases[] = {
        {1, "2592x1944 2048x1536 1600x1200 ", {2592, 1944}},
        {2, "3264x2448 2592x1944 2048x1536 1600x1200 ", {3264, 2448}},
        {3, "3672x2754 3264x2448 2592x1944 2048x1536 1600x1200 ", {3264, 2448}},
        {4, "4000x3000 3672x2754 3264x2448 2592x1944 ", {3264, 2448}},
        {5, "4608x3456 3672x2754 3264x2448 2592x1944 2048x1536 1600x1200 ", {1536, 1152}},
        {6, "4896x3672 4608x3456 3672x2754 3264x2448 2592x1944 2048x1536 1600x1200 ", {1536, 1152}},
        {7, "5248x3936 4896x3672 4608x3456 3672x2754 3264x2448 2592x1944 2048x1536 1600x1200 ", {1536, 1152}},
        {8, "4608x3456 3672x2754 3264x2448 2592x1944 2048x1536 1600x1200 ", {1536, 1152}},
        {9, "2592x1944 2048x1536 1600x1200 ", {2592, 1944}},
        {10, "3264x2448 2592x1944 2048x1536 1600x1200 ", {3264, 2448}},
        {11, "3672x2754 3264x2448 2592x1944 2048x1536 1600x1200 ", {3264, 2448}},
        {12, "4000x3000 3672x2754 3264x2448 2592x1944 ", {3264, 2448}},
        {13, "4160x3120 4000x3000 3672x2754 3264x2448 2592x1944 2048x1536 1600x1200 ", {4160, 3120}},
        {14, "4320x3240 4160x3120 4000x3000 3672x2754 3264x2448 2592x1944 2048x1536 1600x1200 ", {4320, 3240}},
        {15, "4608x3456 3672x2754 3264x2448 2592x1944 2048x1536 1600x1200 ", {1536, 1152}},
        {16, "2592x1944 2048x1536 1600x1200 ", {2592, 1944}},
    };
    for (const Case& c : cases) {
        const DeviceModel* model = ShippedTable().Find(c.model);
        ASSERT_NE(model, nullptr) << c.model;
        EXPECT_EQ(Text(model->captures), c.list) << c.model;
        EXPECT_EQ(model->video, c.mode) << c.model;
    }
    // A model the table does not list captures at no size and opens at 1536x1152.
    const DeviceModel unlisted;
    EXPECT_EQ(Text(unlisted.captures), "");
    EXPECT_EQ(unlisted.video, (Size{1536, 1152}));
}

// What the commands ask of a model, as the design gives it by model number.
TEST(CameraModes, TheShippedTableHoldsEachModelsFeatures)
{
    for (int32_t number = 1; number <= 16; ++number) {
        const DeviceModel& model = *ShippedTable().Find(number);
        const bool stills = (number >= 5 && number <= 8) || number == 15;
        EXPECT_EQ(model.stills != StillKind::None, stills) << number;
        EXPECT_EQ(model.configBlockLength, !stills ? 0 : number == 15 ? 1024 : 4096) << number;
        EXPECT_EQ(model.acknowledgeStillAtOpen, number != 15) << number;
        if (stills) {
            EXPECT_EQ(model.smallStill, (Size{1536, 1152})) << number;
        }
        EXPECT_EQ(model.adjustInProcessing, number >= 5 && number <= 8) << number;
        EXPECT_EQ(model.buzzer, number == 5 || number == 7) << number;
        EXPECT_EQ(model.scanWide, number >= 9 && number <= 14) << number;
        EXPECT_EQ(model.a4Wide, number >= 5 && number <= 15) << number;
        // Every reader reads ID cards; types 2, 3 and 7 also social-security cards.
        EXPECT_EQ(model.readerCards.idCards, model.reader != 0) << number;
        const bool socialSecurity = model.reader == 2 || model.reader == 3 || model.reader == 7;
        EXPECT_EQ(model.readerCards.socialSecurity, socialSecurity) << number;
    }
    // The buzzer's cameras are the names "KB52W", "TZ810", "TZ811" and "TZ880".
    EXPECT_EQ(ShippedTable().Find(5)->cameras, std::vector<std::string>{"KB52W"});
    EXPECT_EQ(ShippedTable().Find(7)->cameras, (std::vector<std::string>{"TZ810", "TZ811", "TZ880"}));
}

TEST(CameraModes, SecondCameraListStartsAtItsLargestSize)
{
    EXPECT_EQ(Text(SecondCameraResolutions({})), "1920x1080 1280x720 ");
    EXPECT_EQ(Text(SecondCameraResolutions({3840, 2160})), "3840x2160 3072x1728 1920x1080 1280x720 ");
    EXPECT_EQ(Text(SecondCameraResolutions({3072, 1728})), "3072x1728 1920x1080 1280x720 ");
    EXPECT_EQ(Text(SecondCameraResolutions({1280, 720})), "1280x720 ");
    EXPECT_EQ(Text(SecondCameraResolutions({1000, 1000})), "1920x1080 1280x720 ");
}

TEST(CameraModes, PreviewSizesAndCaptureLimits)
{
    EXPECT_TRUE(Contains(PreviewSizes(0), {2048, 1536}));
    EXPECT_FALSE(Contains(PreviewSizes(0), {640, 360}));
    EXPECT_TRUE(Contains(PreviewSizes(1), {854, 480}));
    EXPECT_FALSE(Contains(PreviewSizes(1), {640, 480}));
    EXPECT_EQ(DefaultPreviewSize(0), (Size{640, 480}));
    EXPECT_EQ(DefaultPreviewSize(1), (Size{640, 360}));
    EXPECT_TRUE(CaptureLimitsOf(0).colourModes.empty());
    EXPECT_TRUE(CaptureLimitsOf(0).options.empty());
    EXPECT_EQ(CaptureLimitsOf(1).colourModes, (std::vector<int32_t>{1, 4, 5, 6}));
    EXPECT_EQ(CaptureLimitsOf(1).options.size(), 4u);
}

// The vendor packets as the design writes them, byte by byte.
TEST(CameraModes, VendorPacketsAreTheMakersBytes)
{
    using Bytes = std::vector<uint8_t>;
    const auto bytes = [](const uint8_t* packet, size_t length) { return Bytes(packet, packet + length); };
    EXPECT_EQ(vendor::kTakeStill, 10);
    EXPECT_EQ(vendor::kStillAcknowledge, 13);
    EXPECT_EQ(vendor::kConfigBlock, 24);
    EXPECT_EQ(vendor::kBuzzer, 29);
    EXPECT_EQ(bytes(vendor::kTakeStillPacket, 5), (Bytes{0x7A, 0x10, 0xA9, 0x00, 0xA7}));
    EXPECT_EQ(bytes(vendor::kStillAcknowledgePacket, 5), (Bytes{0x7A, 0x20, 0xA9, 0x00, 0xA7}));
    Bytes on(30, 0);
    on[0] = 0x7A, on[1] = 0x40, on[3] = 0x32, on[4] = 0xFA;
    const vendor::BuzzerPacket built = vendor::MakeBuzzerPacket(vendor::kBuzzerOn);
    EXPECT_EQ(Bytes(built.begin(), built.end()), on);
    EXPECT_EQ(bytes(vendor::kBuzzerOff, 5), (Bytes{0x7A, 0x50, 0x00, 0x32, 0xFA}));
    EXPECT_EQ(bytes(vendor::kBuzzerState, 5), (Bytes{0x7A, 0x80, 0xBD, 0xB2, 0xA7}));
}

}  // namespace
}  // namespace velm
