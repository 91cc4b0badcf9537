// The preview hooks through the C exports, on the simulated desk camera's
// frames, as the service's preview pipeline calls them.
#include "DeskFrame.h"

#include "common/LibPRX.h"

#include <gtest/gtest.h>

#include <memory>

namespace velm::prx {
namespace {

using testing_support::DeskFrame;
using testing_support::RenderDeskFrame;

// Lets unique_ptr call PRX_Delete on every exit from a test, including early returns from failed
// ASSERTs.
struct InstanceDeleter {
    void operator()(void* instance) const { PRX_Delete(instance); }
};
using Instance = std::unique_ptr<void, InstanceDeleter>;

// EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions that
// return void.
Instance StartedInstance()
{
    Instance instance(PRX_Create());
    EXPECT_EQ(PRX_Startup(instance.get(), nullptr, u"/tmp"), PRX_OK);
    return instance;
}

// Rendered once at 1536 x 1152 and shared by every test that uses it.
const DeskFrame& Frame()
{
    static const DeskFrame frame = RenderDeskFrame(1536, 1152);
    return frame;
}

// corners holds four x, y pairs in a row; each pair must be within 0.01 of the scene's quad, in
// the same units.
void ExpectSheetCorners(const double* corners)
{
    const sim::SceneQuad expected = sim::DeskScene().DocumentQuad();
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(corners[2 * i], expected[i].x, 0.01);
        EXPECT_NEAR(corners[2 * i + 1], expected[i].y, 0.01);
    }
}

TEST(PreviewHooks, EdgeDetectGivesTheSheetCorners)
{
    const Instance instance = StartedInstance();
    // Zeroed so any corner left unwritten is visible.
    double corners[8] = {};
    ASSERT_EQ(PRX_EdgeDetect(instance.get(), Frame().width, Frame().height, Frame().dib.data(), corners), PRX_OK);
    ExpectSheetCorners(corners);
}

TEST(PreviewHooks, EdgeDetect2GivesTheSheetAsLargestObjectAndZeroesTheRest)
{
    const Instance instance = StartedInstance();
    // 80 values are 10 objects of four corners with two coordinates each; -1 marks every slot the
    // call leaves untouched.
    double corners[80];
    std::fill(std::begin(corners), std::end(corners), -1.0);
    int32_t count = -1;
    ASSERT_EQ(PRX_EdgeDetect2(instance.get(), Frame().width, Frame().height, Frame().dib.data(), &count, corners),
              PRX_OK);
    // The call reports between 1 and 10 objects here.
    ASSERT_GE(count, 1);
    ASSERT_LE(count, 10);
    // The first eight values must be the sheet, so the largest object comes first.
    ExpectSheetCorners(corners);
    // Every value past the reported objects must be set to 0, not left at -1.
    for (int i = 8 * count; i < 80; ++i)
        EXPECT_EQ(corners[i], 0.0) << i;
}

TEST(PreviewHooks, EmptyDeskHasNoDocument)
{
    const Instance instance = StartedInstance();
    // A 320 x 240 frame with every byte set to 90; its buffer is Stride() bytes per row times the
    // height.
    DeskFrame empty{320, 240, {}};
    empty.dib.assign(empty.Stride() * empty.height, 90);
    double corners[8] = {};
    // With no sheet, the single-object hook reports NOT_FOUND, while the multi-object hook
    // succeeds with a count of 0.
    EXPECT_EQ(PRX_EdgeDetect(instance.get(), empty.width, empty.height, empty.dib.data(), corners),
              PRX_ERROR_NOT_FOUND);
    int32_t count = -1;
    double many[80];
    EXPECT_EQ(PRX_EdgeDetect2(instance.get(), empty.width, empty.height, empty.dib.data(), &count, many), PRX_OK);
    EXPECT_EQ(count, 0);
}

TEST(PreviewHooks, TurnDetectAnswersZeroForAnUpsideDownFrame)
{
    const Instance instance = StartedInstance();
    // 1 for the upright frame and 0 once the frame is turned half round.
    EXPECT_EQ(PRX_TurnDetect(instance.get(), Frame().width, Frame().height, Frame().dib.data()), 1);
    const DeskFrame turned = Frame().TurnedHalfRound();
    EXPECT_EQ(PRX_TurnDetect(instance.get(), turned.width, turned.height, turned.dib.data()), 0);
}

// One misuse of the preview hooks: whether the instance is started or passed as null, the frame
// size, whether the image is null, and the code expected.
struct BadCall {
    const char* what;
    bool started;
    bool nullInstance;
    int32_t width;
    int32_t height;
    bool nullImage;
    int32_t code;
};

TEST(PreviewHooks, BadCallsGiveTheirCodes)
{
    const BadCall calls[] = {
        {"null instance", true, true, 64, 48, false, PRX_ERROR_INVALID_HANDLE},
        {"not started", false, false, 64, 48, false, PRX_ERROR_NOT_STARTED},
        {"null image", true, false, 64, 48, true, PRX_ERROR_INVALID_ARGUMENT},
        {"zero width", true, false, 0, 48, false, PRX_ERROR_INVALID_ARGUMENT},
        {"negative height", true, false, 64, -1, false, PRX_ERROR_INVALID_ARGUMENT},
        {"oversized", true, false, 40000, 2, false, PRX_ERROR_INVALID_ARGUMENT},
    };
    // Large enough for every listed size, so the oversized case is refused for its dimensions and
    // not for its buffer.
    std::vector<uint8_t> pixels(40000 * 3 * 48, 128);
    for (const BadCall& call : calls) {
        SCOPED_TRACE(call.what);
        // A new instance for each case, so the "not started" case has never had Startup called.
        Instance instance(PRX_Create());
        if (call.started) {
            ASSERT_EQ(PRX_Startup(instance.get(), nullptr, u"/tmp"), PRX_OK);
        }
        // A null handle is passed while the unique_ptr still owns the instance and deletes it.
        void* handle = call.nullInstance ? nullptr : instance.get();
        const void* image = call.nullImage ? nullptr : pixels.data();
        double corners[80];
        int32_t count = 0;
        // All three hooks must give the same code for the same misuse.
        EXPECT_EQ(PRX_EdgeDetect(handle, call.width, call.height, image, corners), call.code);
        EXPECT_EQ(PRX_EdgeDetect2(handle, call.width, call.height, image, &count, corners), call.code);
        EXPECT_EQ(PRX_TurnDetect(handle, call.width, call.height, image), call.code);
    }
    const Instance instance = StartedInstance();
    int32_t count = 0;
    // Null output pointers are refused even with a valid frame.
    EXPECT_EQ(PRX_EdgeDetect(instance.get(), 64, 48, pixels.data(), nullptr), PRX_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(PRX_EdgeDetect2(instance.get(), 64, 48, pixels.data(), nullptr, nullptr), PRX_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(PRX_EdgeDetect2(instance.get(), 64, 48, pixels.data(), &count, nullptr), PRX_ERROR_INVALID_ARGUMENT);
}

}  // namespace
}  // namespace velm::prx
