// Watermark lists: the codes the service maps, time stamps, and where each
// position code draws.
#include "Errors.h"
#include "GfxTestSupport.h"
#include "TextList.h"
#include "common/LibGFX.h"
#include "platform/tests/ScopedVariable.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace velm::gfx;
using gfxtest::Box;
using gfxtest::Canvas;

namespace {

// Creates a list through the C API and deletes it on scope exit, so each test or case gets a fresh
// list even when an ASSERT leaves early.
struct ListHandle {
    void* list = GFX_Text_Create();
    ~ListHandle() { GFX_Text_Delete(list); }
};

// Adds opaque pure red text at size 40, with no time stamp, format 0 and no rotation.
int32_t AddText(void* list, const char16_t* text, int32_t pos = 0)
{
    return GFX_Text_Add(list, pos, 40, text, 0, 0, 0, 255, 0, 0, 255);
}

int32_t CountOf(void* list)
{
    // Starts at -1 so a failed count that leaves it untouched cannot pass as an empty list; the
    // EXPECT records the failure without stopping the test.
    int32_t count = -1;
    EXPECT_EQ(GFX_Text_Count(list, &count), GFX_OK);
    return count;
}

TEST(TextList, AddChecksEveryArgument)
{
    struct Case {
        const char* name;
        int32_t pos, size;
        const char16_t* text;
        int32_t ts, format, angle, red, green, blue, alpha;
        int32_t code;
    };
    // Each argument is probed just inside and just outside its accepted range: position 0 to 5,
    // size up to 500, ts 0 or 1, format up to 5 and only checked when ts is 1, angle -360 allowed
    // and 361 refused, channels 0 to 255. Empty or null text is refused unless a time stamp
    // supplies the text.
    const Case cases[] = {
        {"plain", 0, 30, u"样本", 0, 0, 0, 0, 0, 0, 255, GFX_OK},
        {"every position", 5, 30, u"样本", 0, 0, 0, 0, 0, 0, 255, GFX_OK},
        {"position below", -1, 30, u"样本", 0, 0, 0, 0, 0, 0, 255, GFX_ERROR_INVALID_ARGUMENT},
        {"position above", 6, 30, u"样本", 0, 0, 0, 0, 0, 0, 255, GFX_ERROR_INVALID_ARGUMENT},
        {"size 0", 0, 0, u"样本", 0, 0, 0, 0, 0, 0, 255, GFX_ERROR_INVALID_ARGUMENT},
        {"size 500", 0, 500, u"样本", 0, 0, 0, 0, 0, 0, 255, GFX_OK},
        {"size 501", 0, 501, u"样本", 0, 0, 0, 0, 0, 0, 255, GFX_ERROR_INVALID_ARGUMENT},
        {"ts 2", 0, 30, u"样本", 2, 0, 0, 0, 0, 0, 255, GFX_ERROR_INVALID_ARGUMENT},
        {"last format", 0, 30, u"样本", 1, 5, 0, 0, 0, 0, 255, GFX_OK},
        {"unknown format", 0, 30, u"样本", 1, 6, 0, 0, 0, 0, 255, GFX_ERROR_INVALID_ARGUMENT},
        {"format ignored without ts", 0, 30, u"样本", 0, 99, 0, 0, 0, 0, 255, GFX_OK},
        {"angle -360", 0, 30, u"样本", 0, 0, -360, 0, 0, 0, 255, GFX_OK},
        {"angle 361", 0, 30, u"样本", 0, 0, 361, 0, 0, 0, 255, GFX_ERROR_INVALID_ARGUMENT},
        {"red 256", 0, 30, u"样本", 0, 0, 0, 256, 0, 0, 255, GFX_ERROR_INVALID_ARGUMENT},
        {"green -1", 0, 30, u"样本", 0, 0, 0, 0, -1, 0, 255, GFX_ERROR_INVALID_ARGUMENT},
        {"blue 300", 0, 30, u"样本", 0, 0, 0, 0, 0, 300, 255, GFX_ERROR_INVALID_ARGUMENT},
        {"alpha 256", 0, 30, u"样本", 0, 0, 0, 0, 0, 0, 256, GFX_ERROR_INVALID_ARGUMENT},
        {"empty text", 0, 30, u"", 0, 0, 0, 0, 0, 0, 255, GFX_ERROR_EMPTY_TEXT},
        {"null text", 0, 30, nullptr, 0, 0, 0, 0, 0, 0, 255, GFX_ERROR_EMPTY_TEXT},
        {"time stamp alone", 0, 30, u"", 1, 0, 0, 0, 0, 0, 255, GFX_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh list per case, so a count of 1 or 0 reflects only this add, and a refused add
        // must leave the list empty.
        ListHandle handle;
        EXPECT_EQ(
            GFX_Text_Add(handle.list, c.pos, c.size, c.text, c.ts, c.format, c.angle, c.red, c.green, c.blue, c.alpha),
            c.code);
        EXPECT_EQ(CountOf(handle.list), c.code == GFX_OK ? 1 : 0);
    }
}

TEST(TextList, FullListRefusesUntilCleared)
{
    ListHandle handle;
    // ASSERT stops the test if the list refuses before it is full.
    for (int i = 0; i < GFX_TEXT_LIST_CAPACITY; ++i)
        ASSERT_EQ(AddText(handle.list, u"满"), GFX_OK);
    EXPECT_EQ(AddText(handle.list, u"满"), GFX_ERROR_LIST_FULL);
    EXPECT_EQ(CountOf(handle.list), GFX_TEXT_LIST_CAPACITY);
    EXPECT_EQ(GFX_Text_Clear(handle.list), GFX_OK);
    EXPECT_EQ(CountOf(handle.list), 0);
    // After Clear the list accepts items again.
    EXPECT_EQ(AddText(handle.list, u"again"), GFX_OK);
}

TEST(TextList, NullListIsAnInvalidHandle)
{
    // 64 bytes hold a 4 × 4 BGR DIB of four 12-byte rows, so the null handle is the only reason
    // left to refuse.
    uint8_t pixels[16 * 4] = {};
    int32_t count = 0;
    EXPECT_EQ(AddText(nullptr, u"x"), GFX_ERROR_INVALID_HANDLE);
    EXPECT_EQ(GFX_Text_Clear(nullptr), GFX_ERROR_INVALID_HANDLE);
    EXPECT_EQ(GFX_Text_UpdateTimestamp(nullptr), GFX_ERROR_INVALID_HANDLE);
    EXPECT_EQ(GFX_Text_Count(nullptr, &count), GFX_ERROR_INVALID_HANDLE);
    EXPECT_EQ(GFX_Text_Draw(nullptr, 4, 4, pixels), GFX_ERROR_INVALID_HANDLE);
    // Delete on null reports an invalid handle rather than doing nothing quietly.
    EXPECT_EQ(GFX_Text_Delete(nullptr), GFX_ERROR_INVALID_HANDLE);
}

TEST(TextList, DrawRefusesBitmapsThatCannotBe)
{
    ListHandle handle;
    uint8_t pixels[16 * 4] = {};
    int32_t* noCount = nullptr;
    // The pixel pointer must be non-null, the width and height positive, and a width of 30001 is
    // refused even at height 1.
    EXPECT_EQ(GFX_Text_Draw(handle.list, 4, 4, nullptr), GFX_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(GFX_Text_Draw(handle.list, 0, 4, pixels), GFX_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(GFX_Text_Draw(handle.list, 4, -1, pixels), GFX_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(GFX_Text_Draw(handle.list, 30001, 1, pixels), GFX_ERROR_INVALID_ARGUMENT);
    // Count needs somewhere to write the result.
    EXPECT_EQ(GFX_Text_Count(handle.list, noCount), GFX_ERROR_INVALID_ARGUMENT);
}

TEST(TextList, TimeStampsFollowTheirFormat)
{
    // TZ is pinned to UTC for the test, and tzset makes the C library re-read it so the stamps
    // below are formatted in UTC.
    velm::test::ScopedVariable utc("TZ", "UTC");
    tzset();
    struct Case {
        int32_t format;
        std::u16string expected;
    };
    const Case cases[] = {
        {GFX_TS_DATE_TIME, u"2026-03-04 05:06:07"},
        {GFX_TS_DATE, u"2026-03-04"},
        {GFX_TS_SLASH_DATE_TIME, u"2026/03/04 05:06:07"},
        {GFX_TS_SLASH_DATE, u"2026/03/04"},
        {GFX_TS_TIME, u"05:06:07"},
        {GFX_TS_CHINESE_DATE_TIME, u"2026年03月04日 05:06:07"},
    };
    std::time_t now = 1772600767;  // 2026-03-04 05:06:07 UTC
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        // The clock lambda captures now by reference, so changing now later changes what the list
        // reads.
        TextList list([&] { return now; });
        // Per format: text with a stamp joins the two with one space, empty text shows the stamp
        // alone, and ts 0 ignores the format and shows the text unchanged.
        list.Add(MakeWatermark(0, 30, u"现场", 1, c.format, 0, 0, 0, 0, 255));
        list.Add(MakeWatermark(0, 30, u"", 1, c.format, 0, 0, 0, 0, 255));
        list.Add(MakeWatermark(0, 30, u"无时间", 0, c.format, 0, 0, 0, 0, 255));
        EXPECT_EQ(list.Items()[0].Shown(), u"现场 " + c.expected);
        EXPECT_EQ(list.Items()[1].Shown(), c.expected);
        EXPECT_EQ(list.Items()[2].Shown(), u"无时间");
    }
    TextList list([&] { return now; });
    list.Add(MakeWatermark(0, 30, u"", 1, GFX_TS_DATE_TIME, 0, 0, 0, 0, 255));
    // Moves on 1 h 1 min 1 s, so 05:06:07 becomes 06:07:08 once UpdateTimestamp re-reads the
    // clock.
    now += 3600 + 60 + 1;
    EXPECT_EQ(list.Items()[0].Shown(), u"2026-03-04 05:06:07");  // kept until refreshed
    list.UpdateTimestamp();
    EXPECT_EQ(list.Items()[0].Shown(), u"2026-03-04 06:07:08");
    tzset();
}

TEST(TextList, CloneIsASnapshot)
{
    std::time_t now = 1772600767;
    TextList list([&] { return now; });
    list.Add(MakeWatermark(GFX_POS_TOP_LEFT, 30, u"原件", 1, GFX_TS_TIME, 0, 0, 0, 0, 255));
    // The C handle is the TextList itself, which is why its address is passed here and the clone
    // is cast back at the check below.
    void* clone = GFX_Text_Clone(&list);
    ASSERT_NE(clone, nullptr);
    const std::u16string before = list.Items()[0].Shown();
    // The original's time is moved on, refreshed and then cleared; the clone must still hold one
    // item with the old text and still draw.
    now += 5;
    list.UpdateTimestamp();
    list.Clear();
    EXPECT_EQ(CountOf(clone), 1);
    EXPECT_EQ(static_cast<TextList*>(clone)->Items()[0].Shown(), before);
    Canvas canvas(200, 100);
    EXPECT_EQ(GFX_Text_Draw(clone, 200, 100, canvas.pixels()), GFX_OK);
    EXPECT_GT(canvas.changedCount(), 0u);
    EXPECT_EQ(GFX_Text_Delete(clone), GFX_OK);
    // Cloning a null handle returns null.
    EXPECT_EQ(GFX_Text_Clone(nullptr), nullptr);
}

TEST(TextList, EachPositionDrawsInItsPlace)
{
    struct Case {
        int32_t pos;
        Box area;  // where all the ink must lie
        int32_t angle;
    };
    const int32_t w = 640;
    const int32_t h = 480;
    // For 640 × 480, top-left ink must stay within x 0 to 320 and y 0 to 120. Centre ink must stay
    // within 160 to 480 by 180 to 300, and a 90° turn swaps that to 240 to 400 by 120 to 360.
    const Case cases[] = {
        {GFX_POS_TOP_LEFT, {0, 0, w / 2, h / 4}, 0},
        {GFX_POS_TOP_RIGHT, {w / 2, 0, w - 1, h / 4}, 0},
        {GFX_POS_BOTTOM_LEFT, {0, h * 3 / 4, w / 2, h - 1}, 0},
        {GFX_POS_BOTTOM_RIGHT, {w / 2, h * 3 / 4, w - 1, h - 1}, 0},
        {GFX_POS_CENTER, {w / 4, h * 3 / 8, w * 3 / 4, h * 5 / 8}, 0},
        {GFX_POS_CENTER, {w * 3 / 8, h / 4, w * 5 / 8, h * 3 / 4}, 90},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "pos " << c.pos << " angle " << c.angle);
        ListHandle handle;
        // Size 50, opaque blue text with no time stamp.
        ASSERT_EQ(GFX_Text_Add(handle.list, c.pos, 50, u"水印 Mark", 0, 0, c.angle, 0, 0, 255, 255), GFX_OK);
        Canvas canvas(w, h);
        ASSERT_EQ(GFX_Text_Draw(handle.list, w, h, canvas.pixels()), GFX_OK);
        const Box ink = canvas.changed();
        ASSERT_FALSE(ink.empty());
        EXPECT_GE(ink.left, c.area.left);
        EXPECT_GE(ink.top, c.area.top);
        EXPECT_LE(ink.right, c.area.right);
        EXPECT_LE(ink.bottom, c.area.bottom);
        // Size 50 is 5 % of the height: a 24-pixel line.
        EXPECT_NEAR(c.angle == 0 ? ink.height() : ink.width(), 24, 6);
        EXPECT_TRUE(canvas.fenceIntact());
    }
}

TEST(TextList, TiledWatermarkCoversTheWholePicture)
{
    ListHandle handle;
    // A grey, partly transparent line turned 30° is tiled, and a red Chinese-format stamp is added
    // at the bottom right.
    ASSERT_EQ(GFX_Text_Add(handle.list, GFX_POS_TILED, 40, u"仅供办理业务使用", 0, 0, 30, 128, 128, 128, 96), GFX_OK);
    ASSERT_EQ(GFX_Text_Add(handle.list, GFX_POS_BOTTOM_RIGHT, 30, u"", 1, GFX_TS_CHINESE_DATE_TIME, 0, 255, 0, 0, 255),
              GFX_OK);
    Canvas canvas(801, 601);
    ASSERT_EQ(GFX_Text_Draw(handle.list, 801, 601, canvas.pixels()), GFX_OK);
    EXPECT_TRUE(canvas.fenceIntact());
    // The quarters split 801 × 601 at x 400 and y 300; only a tiled mark can put ink in all four.
    for (const Box& quarter :
         {Box{0, 0, 399, 299}, Box{400, 0, 800, 299}, Box{0, 300, 399, 600}, Box{400, 300, 800, 600}})
        EXPECT_FALSE(canvas.changedWithin(quarter).empty());
    canvas.savePng(gfxtest::PictureFolder() / "watermark-tiled.png");
}

TEST(TextList, MissingFontFailsTheDraw)
{
    gfxtest::ScratchDir empty;
    // TextList takes a clock and a font locator factory; the locator is pointed at an empty
    // scratch folder so no face can be found.
    TextList list([] { return std::time_t{0}; }, [&] { return FontLocator(empty.path().string()); });
    list.Add(MakeWatermark(0, 30, u"字", 0, 0, 0, 0, 0, 0, 255));
    Canvas canvas(100, 100);
    try {
        list.Draw(canvas.dib());
        FAIL() << "drew without a font";
    } catch (const velm::exports::CodedFailure& failure) {
        EXPECT_EQ(failure.Code(), GFX_ERROR_FONT_MISSING);
    }
    // The failure must leave the canvas untouched, so the draw did not paint part of the text
    // first.
    EXPECT_EQ(canvas.changedCount(), 0u);
}

TEST(TextList, ThreadsShareOneListSafely)
{
    ListHandle handle;
    // Four threads try 8 adds each; the atomic counter totals the accepted ones across threads.
    std::atomic<int> added{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            // Each thread draws into its own canvas, so the list is the only thing the threads
            // share.
            Canvas canvas(120, 90);
            for (int i = 0; i < 8; ++i) {
                if (AddText(handle.list, u"并发") == GFX_OK)
                    ++added;
                GFX_Text_UpdateTimestamp(handle.list);
                GFX_Text_Draw(handle.list, 120, 90, canvas.pixels());
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    // Concurrent adds, refreshes and draws must neither lose nor duplicate an accepted add: the
    // accepted count and the list's count both equal the capacity.
    EXPECT_EQ(added.load(), GFX_TEXT_LIST_CAPACITY);
    EXPECT_EQ(CountOf(handle.list), GFX_TEXT_LIST_CAPACITY);
}

TEST(ErrorText, EveryCodeHasItsText)
{
    // Every code from GFX_OK through GFX_ERROR_PHOTO_UNREADABLE must have text; one past the end
    // and -1 return null.
    for (int32_t code = GFX_OK; code <= GFX_ERROR_PHOTO_UNREADABLE; ++code) {
        SCOPED_TRACE(code);
        ASSERT_NE(GFX_GetErrorStr(code), nullptr);
    }
    EXPECT_EQ(std::u16string(GFX_GetErrorStr(GFX_ERROR_FONT_MISSING)), u"font not found");
    EXPECT_EQ(GFX_GetErrorStr(GFX_ERROR_PHOTO_UNREADABLE + 1), nullptr);
    EXPECT_EQ(GFX_GetErrorStr(-1), nullptr);
}

}  // namespace
