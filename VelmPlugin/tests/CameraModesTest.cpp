/*
 * Checks the camera mode tables against fixed expectations: each main camera model's resolution
 * list and video mode, the second camera's list trimmed to start at a given largest size, the
 * preview size sets and defaults for indices 0 and 1, and which models take stills or adjust in
 * processing. Lists are compared as text through Text, so a mismatch shows the whole list at once.
 * Still support is read from the device-model table loaded from VELM_MODEL_TABLE, so that test
 * depends on that file loading.
 */
#include "camera/CameraModes.h"
#include "common/DeviceModelTable.h"

#include <gtest/gtest.h>

#include <string>

namespace velm {
namespace {

// Flattens a list to "WxH " per entry in list order, each followed by a space, so
// {2592,1944},{2048,1536} reads "2592x1944 2048x1536 " and an empty list reads "", as model 42
// expects.
std::string Text(const SizeList& list)
{
    std::string text;
    for (const Size& size : list)
        text += std::to_string(size.width) + "x" + std::to_string(size.height) + " ";
    return text;
}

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
        {12, "4000x3000 3672x2754 3264x2448 2592x1944 ", {3264, 2448}},
        {13, "4160x3120 4000x3000 3672x2754 3264x2448 2592x1944 2048x1536 1600x1200 ", {4160, 3120}},
        {14, "4320x3240 4160x3120 4000x3000 3672x2754 3264x2448 2592x1944 2048x1536 1600x1200 ", {4320, 3240}},
        {15, "4608x3456 3672x2754 3264x2448 2592x1944 2048x1536 1600x1200 ", {1536, 1152}},
        {16, "2592x1944 2048x1536 1600x1200 ", {2592, 1944}},
        {42, "", {1536, 1152}},
    };
    // Each check streams the model number on failure, so a failing row names itself. Model 42 is
    // not in the table: it gets an empty list and the {1536, 1152} video mode, the same mode as
    // models 5 to 8 and 15.
    for (const Case& c : cases) {
        EXPECT_EQ(Text(MainCameraResolutions(c.model)), c.list) << c.model;
        EXPECT_EQ(MainCameraVideoMode(c.model), c.mode) << c.model;
    }
}

TEST(CameraModes, SecondCameraListStartsAtItsLargestSize)
{
    // An empty Size gives the list from 1920x1080 down, and so does a size the list doesn't hold,
    // such as {1000, 1000}. A listed size drops every larger entry: {3072, 1728} loses 3840x2160,
    // and {1280, 720} leaves only itself.
    EXPECT_EQ(Text(SecondCameraResolutions({})), "1920x1080 1280x720 ");
    EXPECT_EQ(Text(SecondCameraResolutions({3840, 2160})), "3840x2160 3072x1728 1920x1080 1280x720 ");
    EXPECT_EQ(Text(SecondCameraResolutions({3072, 1728})), "3072x1728 1920x1080 1280x720 ");
    EXPECT_EQ(Text(SecondCameraResolutions({1280, 720})), "1280x720 ");
    EXPECT_EQ(Text(SecondCameraResolutions({1000, 1000})), "1920x1080 1280x720 ");
}

TEST(CameraModes, PreviewSizesAndStillModels)
{
    // The two indices hold different sets: index 0 has 2048x1536 but not 640x360, while index 1
    // has 854x480 but not 640x480.
    EXPECT_TRUE(Contains(PreviewSizes(0), {2048, 1536}));
    EXPECT_FALSE(Contains(PreviewSizes(0), {640, 360}));
    EXPECT_TRUE(Contains(PreviewSizes(1), {854, 480}));
    EXPECT_FALSE(Contains(PreviewSizes(1), {640, 480}));
    EXPECT_EQ(DefaultPreviewSize(0), (Size{640, 480}));
    EXPECT_EQ(DefaultPreviewSize(1), (Size{640, 360}));
    // Which models take stills is the device-model table's to say.
    DeviceModelTable table;
    std::string error;
    // The ASSERT stops the test if the table fails to load, because Find below is dereferenced
    // without a null check.
    ASSERT_TRUE(table.Load(VELM_MODEL_TABLE, &error)) << error;
    for (int32_t model = 1; model <= 16; ++model) {
        // Models 5 to 8 and 15 take stills, but only 5 to 8 adjust in processing, so model 15 is
        // the one case that tells the two checks apart.
        EXPECT_EQ(table.Find(model)->stills != StillKind::None, (model >= 5 && model <= 8) || model == 15) << model;
        EXPECT_EQ(AdjustsInProcessing(model), model >= 5 && model <= 8) << model;
    }
}

}  // namespace
}  // namespace velm
