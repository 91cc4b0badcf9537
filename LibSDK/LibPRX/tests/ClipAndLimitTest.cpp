// The JPEG size limit of capture jobs and the multi-object clip, through
// the C exports, their files read back by tools outside LibPRX.
#include "PrxTestSupport.h"
#include "TwoCards.h"

#include "common/LibIMK.h"
#include "common/LibUTK.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <sstream>

namespace velm::prx {
namespace {

using namespace testing_support;

// The first four words that PilDescription prints; the vertical resolution and mode after them are
// not read.
struct PilImage {
    std::string format;
    int width = 0;
    int height = 0;
    int xdpi = 0;
};

PilImage ReadWithPil(const std::string& path)
{
    PilImage image;
    std::istringstream(PilDescription(path)) >> image.format >> image.width >> image.height >> image.xdpi;
    return image;
}

// Built once and shared by every test here, so each run starts from the same bytes.
const std::vector<uint8_t>& FrameJpeg()
{
    static const std::vector<uint8_t> jpeg = DeskJpeg(1536, 1152);
    return jpeg;
}

// The 200 DPI request makes the unlimited file's resolution a known reference (200) that the
// limited files are compared against.
std::unique_ptr<prx_job> DocumentJob(int32_t format, const std::string& file)
{
    auto job = NewJob(format, file);
    job->processType = PRX_PROCESS_DOCUMENT;
    job->quality = 95;
    job->dpi = 200;
    return job;
}

// share times the unlimited size gives the limit; samePixels says whether that priority must keep
// the reference's width and height.
struct LimitCase {
    int32_t priority;
    double share;     // the limit as a share of the unlimited size
    bool samePixels;  // the size is met by the quality alone
};

TEST(JpegSizeLimit, EachPriorityMeetsTheLimitItsOwnWay)
{
    const Instance instance = StartedInstance();
    const TemporaryFolder folder;
    const std::string free = folder.Path() + "/free.jpg";
    ASSERT_EQ(RunJob(instance.get(), *DocumentJob(PRX_FORMAT_JPEG, free), FrameJpeg()).result, PRX_OK);
    const auto freeBytes = std::filesystem::file_size(free);
    const PilImage reference = ReadWithPil(free);
    ASSERT_EQ(reference.xdpi, 200);

    // Priority 1 reaches 40 percent without changing the pixels, while priority 2 gives fewer
    // pixels. A limit of 150 percent is already met, so the file keeps the reference's pixels.
    const LimitCase cases[] = {
        {1, 0.4, true}, {2, 0.4, false}, {1, 1.5, true},  // already small enough: nothing changes
    };
    for (const LimitCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "priority " << c.priority << ", share " << c.share);
        const std::string file = folder.Path() + "/limited.jpg";
        auto job = DocumentJob(PRX_FORMAT_JPEG, file);
        job->jpegSizePriority = c.priority;
        // The limit is in KiB and truncated: an unlimited file of 300000 bytes at 0.4 gives 117,
        // so the check below allows 117 × 1024 = 119808 bytes.
        job->jpegMaxSize = static_cast<int32_t>(c.share * freeBytes / 1024);
        ASSERT_EQ(RunJob(instance.get(), *job, FrameJpeg()).result, PRX_OK);
        EXPECT_LE(std::filesystem::file_size(file), static_cast<uintmax_t>(job->jpegMaxSize) * 1024);
        const PilImage image = ReadWithPil(file);
        EXPECT_EQ(image.format, "JPEG");
        if (c.samePixels) {
            EXPECT_EQ(image.width, reference.width);
            EXPECT_EQ(image.height, reference.height);
            EXPECT_EQ(image.xdpi, 200);
        } else {
            EXPECT_LT(image.width, reference.width);
            // The printed size stays: fewer pixels, fewer per inch.
            EXPECT_NEAR(image.xdpi, 200.0 * image.width / reference.width, 1.0);
        }
    }
}

// Base64 output arrives as text in the answer rather than as a file, so the limit is checked on
// the decoded bytes.
TEST(JpegSizeLimit, Base64TextAndUnreachableLimits)
{
    const Instance instance = StartedInstance();
    auto job = DocumentJob(PRX_FORMAT_BASE64_JPEG, "");
    job->jpegSizePriority = 2;
    job->jpegMaxSize = 20;
    const Answer answer = RunJob(instance.get(), *job, FrameJpeg());
    ASSERT_EQ(answer.result, PRX_OK);
    ASSERT_EQ(answer.outputs.size(), 1u);
    void* bytes = nullptr;
    size_t size = 0;
    // The decoded buffer is freed at once; only its size is needed for the check.
    ASSERT_EQ(UTK_DecBase64(answer.outputs[0].c_str(), answer.outputs[0].size(), &bytes, &size), 0);
    UTK_Free(bytes);
    EXPECT_LE(size, 20u * 1024);

    // 1 KiB is out of reach for a page: the smallest the floors allow is
    // written, never nothing.
    const TemporaryFolder folder;
    // Both priorities must still write a JPEG at least 63 pixels on its short side when the limit
    // cannot be met.
    for (int32_t priority : {1, 2}) {
        const std::string file = folder.Path() + "/tiny" + std::to_string(priority) + ".jpg";
        auto tiny = DocumentJob(PRX_FORMAT_JPEG, file);
        tiny->jpegSizePriority = priority;
        tiny->jpegMaxSize = 1;
        ASSERT_EQ(RunJob(instance.get(), *tiny, FrameJpeg()).result, PRX_OK);
        const PilImage image = ReadWithPil(file);
        EXPECT_EQ(image.format, "JPEG");
        EXPECT_GE(std::min(image.width, image.height), 63);
    }
}

// The two cards on the desk, written as a JPEG file.
std::string WriteTwoCards(const std::string& path)
{
    const cv::Mat desk = TwoCardsOnDesk();
    void* imk = IMK_Create();
    const cv::Mat padded = [&] {
        // Each row is padded to a multiple of four bytes, as a DIB expects: 1001 pixels are 3003
        // bytes, padded to 3004.
        cv::Mat rows(desk.rows, (desk.cols * 3 + 3) & ~3, CV_8U, cv::Scalar(0));
        for (int y = 0; y < desk.rows; ++y)
            std::memcpy(rows.ptr(y), desk.ptr(y), desk.cols * 3);
        return rows;
    }();
    // Written at 150 DPI; the clip test expects each card file to keep that resolution.
    EXPECT_EQ(
        IMK_DIB_To_JPEG_EX(imk, IMK_LAYOUT_BGR, desk.cols, desk.rows, padded.data, Widen(path).c_str(), 92, 150, 150),
        0);
    IMK_Delete(imk);
    return path;
}

// The arguments of one callback, with the strings converted by Narrow.
struct Clip {
    int32_t count = 0;
    std::string image, folder, prefix;
    int32_t number = 0;
};

// Collects callbacks that arrive on other threads. The mutex guards the list, and each arrival
// wakes WaitFor.
class Clips {
public:
    static void Callback(int32_t count, const char16_t* image, const char16_t* folder, const char16_t* prefix,
                         int32_t number, void* user)
    {
        auto* self = static_cast<Clips*>(user);
        const std::lock_guard lock(self->mutex_);
        self->clips_.push_back({count, Narrow(image), Narrow(folder), Narrow(prefix), number});
        self->arrived_.notify_all();
    }
    std::vector<Clip> WaitFor(size_t count)
    {
        std::unique_lock lock(mutex_);
        // Gives up after 60 seconds and returns what has arrived so far, so callers check the size
        // themselves.
        arrived_.wait_for(lock, std::chrono::seconds(60), [&] { return clips_.size() >= count; });
        return clips_;
    }

private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<Clip> clips_;
};

// Lets Clipper release the instance through PRX_MO_Delete when it leaves scope.
struct ClipperDeleter {
    void operator()(void* instance) const { PRX_MO_Delete(instance); }
};
using Clipper = std::unique_ptr<void, ClipperDeleter>;

TEST(MultiObjectClip, EveryCardBecomesANumberedJpeg)
{
    const TemporaryFolder folder;
    const std::string image = WriteTwoCards(folder.Path() + "/desk.jpg");
    const Clipper clipper(PRX_MO_Create());
    Clips clips;
    // PRX_OK only means the clip was accepted; its result comes later through the callback.
    ASSERT_EQ(PRX_MO_Clip(clipper.get(), 1, Widen(image).c_str(), Widen(folder.Path()).c_str(), u"card", 7,
                          &Clips::Callback, &clips),
              PRX_OK);
    const std::vector<Clip> done = clips.WaitFor(1);
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].count, 2);
    EXPECT_EQ(done[0].image, image);
    EXPECT_EQ(done[0].folder, folder.Path());
    EXPECT_EQ(done[0].prefix, "card");
    EXPECT_EQ(done[0].number, 7);
    // Numbering starts at the given 7, so two cards become card7 and card8 beside the source
    // image.
    EXPECT_EQ(folder.Files(), (std::vector<std::string>{"card7.jpg", "card8.jpg", "desk.jpg"}));
    for (const char* name : {"/card7.jpg", "/card8.jpg"}) {
        const PilImage card = ReadWithPil(folder.Path() + name);
        EXPECT_EQ(card.format, "JPEG");
        // The cards are expected near 340 by 215, a ratio of about 1.58, whichever way each one
        // lies.
        EXPECT_NEAR(static_cast<double>(std::max(card.width, card.height)) / std::min(card.width, card.height),
                    340.0 / 215.0, 0.05);
        EXPECT_EQ(card.xdpi, 150) << "the file's own resolution";
    }
}

TEST(MultiObjectClip, FailuresArriveAsNegativeCodesAndLeaveNoFile)
{
    const TemporaryFolder folder;
    const std::string image = WriteTwoCards(folder.Path() + "/desk.jpg");
    const std::string notImage = folder.Path() + "/notes.jpg";
    // An empty file with a JPEG name, which cannot be read as an image.
    std::fclose(std::fopen(notImage.c_str(), "w"));
    const Clipper clipper(PRX_MO_Create());
    Clips clips;
    struct Case {
        std::string image, folder;
        int32_t count;
    };
    const Case cases[] = {
        {folder.Path() + "/missing.jpg", folder.Path(), -PRX_ERROR_PROCESSING},
        {notImage, folder.Path(), -PRX_ERROR_PROCESSING},
        {image, folder.Path() + "/no/such/folder", -PRX_ERROR_FILE_WRITE},
    };
    for (const Case& c : cases)
        ASSERT_EQ(PRX_MO_Clip(clipper.get(), 1, Widen(c.image).c_str(), Widen(c.folder).c_str(), u"x", 1,
                              &Clips::Callback, &clips),
                  PRX_OK);
    // Results are compared in the order the clips were submitted, so they must arrive in that
    // order.
    const std::vector<Clip> done = clips.WaitFor(std::size(cases));
    ASSERT_EQ(done.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(done[i].count, cases[i].count) << cases[i].image;
    // Only the two input files remain: no failed clip may leave a partial output.
    EXPECT_EQ(folder.Files(), (std::vector<std::string>{"desk.jpg", "notes.jpg"}));
}

// These arguments are refused at once by the return code, and no callback may follow.
TEST(MultiObjectClip, BadArgumentsAreRefusedWithoutACallback)
{
    const Clipper clipper(PRX_MO_Create());
    Clips clips;
    const auto clip = [&](void* instance, const char16_t* image, const char16_t* folder, const char16_t* prefix,
                          PRX_MO_CALLBACK callback) {
        return PRX_MO_Clip(instance, 1, image, folder, prefix, 1, callback, &clips);
    };
    EXPECT_EQ(clip(nullptr, u"/a.jpg", u"/tmp", u"x", &Clips::Callback), PRX_ERROR_INVALID_HANDLE);
    EXPECT_EQ(clip(clipper.get(), nullptr, u"/tmp", u"x", &Clips::Callback), PRX_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(clip(clipper.get(), u"/a.jpg", u"", u"x", &Clips::Callback), PRX_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(clip(clipper.get(), u"/a.jpg", u"/tmp", u"../x", &Clips::Callback), PRX_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(clip(clipper.get(), u"/a.jpg", u"/tmp", u"a\\b", &Clips::Callback), PRX_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(clip(clipper.get(), u"/a.jpg", u"/tmp", u"x", nullptr), PRX_ERROR_INVALID_ARGUMENT);
    // A count of zero returns at once, so any callback that had already arrived would show up
    // here.
    EXPECT_TRUE(clips.WaitFor(0).empty());
}

TEST(MultiObjectClip, DeleteAnswersEveryClipOnce)
{
    const TemporaryFolder folder;
    const std::string image = WriteTwoCards(folder.Path() + "/desk.jpg");
    Clips clips;
    // Kept as a raw handle because the test deletes it itself while clips may still be queued.
    void* clipper = PRX_MO_Create();
    constexpr int kClips = 6;
    for (int i = 0; i < kClips; ++i)
        ASSERT_EQ(PRX_MO_Clip(clipper, 1, Widen(image).c_str(), Widen(folder.Path()).c_str(), u"c", 10 * i,
                              &Clips::Callback, &clips),
                  PRX_OK);
    EXPECT_EQ(PRX_MO_Delete(clipper), PRX_OK);
    const std::vector<Clip> done = clips.WaitFor(kClips);
    ASSERT_EQ(done.size(), static_cast<size_t>(kClips));
    // Each clip gets exactly one answer: either both cards or a cancellation caused by the delete.
    for (const Clip& clip : done)
        EXPECT_TRUE(clip.count == 2 || clip.count == -PRX_ERROR_CANCELLED) << clip.count;
}

}  // namespace
}  // namespace velm::prx
