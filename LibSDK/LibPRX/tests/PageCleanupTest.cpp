// Border trim, edge repair, page fill, curved-page flattening, A4 wide,
// scan wide and the fixed output size, on drawn pages whose every part is
// known.
#include "JobSteps.h"
#include "PageCleanup.h"
#include "PageFlattener.h"
#include "PaperMask.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstring>
#include <vector>

namespace velm::prx {
namespace {

const cv::Scalar kDesk(60, 70, 80);
const cv::Scalar kPaper(225, 230, 232);
const cv::Scalar kInk(20, 20, 20);

bool AllPixelsAre(const cv::Mat& image, const cv::Scalar& colour, int tolerance)
{
    cv::Mat difference;
    cv::absdiff(image, colour, difference);
    double largest = 0;
    cv::minMaxLoc(difference.reshape(1), nullptr, &largest);
    return largest <= tolerance;
}

// A page cut a little askew: the desk shows in its top-left corner (a
// triangle reaching 4 % into the page), a photo strip printed against its
// right edge reaches 30 % in, and a line of print sits in the middle.
cv::Mat CutPage()
{
    cv::Mat page(600, 400, CV_8UC3, kPaper);
    const std::vector<cv::Point> corner = {{0, 0}, {16, 0}, {0, 24}};
    cv::fillConvexPoly(page, corner, kDesk);
    cv::rectangle(page, cv::Rect(280, 250, 120, 100), kInk, cv::FILLED);
    cv::putText(page, "Total 42", {60, 320}, cv::FONT_HERSHEY_SIMPLEX, 1.2, kInk, 3);
    return page;
}

TEST(PageCleanup, BorderTrimCutsTwoPercentOffEverySide)
{
    cv::Mat page(500, 1000, CV_8UC3, kPaper);
    page.col(0).setTo(kDesk);
    page.row(499).setTo(kDesk);
    const cv::Mat trimmed = PageCleanup::TrimBorder(page);
    EXPECT_EQ(trimmed.size(), cv::Size(960, 480));
    EXPECT_TRUE(AllPixelsAre(trimmed, kPaper, 0));
}

TEST(PageCleanup, EdgeRepairFillsTheCornerAndKeepsWhatReachesDeeper)
{
    cv::Mat page = CutPage();
    const cv::Mat before = page.clone();
    PageCleanup::RepairEdges(page);
    EXPECT_TRUE(AllPixelsAre(page(cv::Rect(0, 0, 8, 8)), kPaper, 2)) << "the desk corner stays";
    EXPECT_EQ(cv::norm(page(cv::Rect(280, 250, 120, 100)), before(cv::Rect(280, 250, 120, 100)), cv::NORM_INF), 0)
        << "the strip reaching 30 % into the page is content";
    EXPECT_EQ(cv::norm(page(cv::Rect(40, 280, 220, 60)), before(cv::Rect(40, 280, 220, 60)), cv::NORM_INF), 0)
        << "the print was touched";
}

TEST(PageCleanup, PageFillWhitensTheDeskAroundTheSheetOnly)
{
    cv::Mat photo(600, 800, CV_8UC3, kDesk);
    const cv::Rect sheet(150, 80, 420, 460);
    photo(sheet).setTo(kPaper);
    cv::putText(photo, "Receipt", {200, 300}, cv::FONT_HERSHEY_SIMPLEX, 1.5, kInk, 4);
    const cv::Mat before = photo.clone();
    PageCleanup::FillAroundSheet(photo);
    const cv::Rect around[] = {{0, 0, 800, sheet.y},
                               {0, sheet.y + sheet.height, 800, 600 - sheet.y - sheet.height},
                               {0, 0, sheet.x, 600},
                               {sheet.x + sheet.width, 0, 800 - sheet.x - sheet.width, 600}};
    for (const cv::Rect& area : around)
        EXPECT_TRUE(AllPixelsAre(photo(area), cv::Scalar::all(255), 0)) << area;
    // Everything on the sheet, print included, is as it was (but the
    // pixel or two of its soft edge).
    const cv::Rect inner(sheet.x + 3, sheet.y + 3, sheet.width - 6, sheet.height - 6);
    EXPECT_EQ(cv::norm(photo(inner), before(inner), cv::NORM_INF), 0);
}

TEST(PageCleanup, PagesWithoutADeskAreLeftAsTheyAre)
{
    const cv::Mat pages[] = {
        cv::Mat(300, 200, CV_8UC3, kPaper),  // all paper
        cv::Mat(300, 200, CV_8UC3, kDesk),   // no paper
    };
    for (const cv::Mat& original : pages) {
        cv::Mat page = original.clone();
        PageCleanup::RepairEdges(page);
        PageCleanup::FillAroundSheet(page);
        EXPECT_EQ(cv::norm(page, original, cv::NORM_INF), 0);
        EXPECT_EQ(cv::norm(PageFlattener().Flatten(original), original, cv::NORM_INF), 0);
    }
}

// A book page photographed from above: its top and bottom edges and its
// text lines bow by sag pixels in the middle.
cv::Mat CurvedPage(double sag)
{
    cv::Mat photo(900, 1200, CV_8UC3, kDesk);
    const auto bow = [&](int x) { return sag * std::sin(CV_PI * (x - 100) / 1000.0); };
    for (int x = 100; x < 1100; ++x) {
        const int top = static_cast<int>(std::lround(150 + bow(x)));
        const int bottom = static_cast<int>(std::lround(750 + bow(x)));
        photo.col(x).rowRange(top, bottom).setTo(kPaper);
        for (int line = 0; line < 5; ++line) {
            const int y = static_cast<int>(std::lround(250 + 100 * line + bow(x)));
            if (x > 160 && x < 1040)
                photo.col(x).rowRange(y, y + 6).setTo(kInk);
        }
    }
    return photo;
}

// How far the rows of the sheet's top edge spread across its width.
double TopEdgeSpread(const cv::Mat& photo)
{
    const cv::Mat sheet = SheetMask(photo);
    std::vector<int> tops;
    for (int x = 150; x < 1050; x += 25) {
        for (int y = 0; y < sheet.rows; ++y)
            if (sheet.at<uint8_t>(y, x) != 0) {
                tops.push_back(y);
                break;
            }
    }
    const auto [low, high] = std::minmax_element(tops.begin(), tops.end());
    return *high - *low;
}

// How far the rows of the first text line's ink spread across its width.
double TextLineSpread(const cv::Mat& photo)
{
    std::vector<int> rows;
    for (int x = 200; x < 1000; x += 25) {
        for (int y = 180; y < 400; ++y)
            if (photo.at<cv::Vec3b>(y, x)[0] < 100) {
                rows.push_back(y);
                break;
            }
    }
    const auto [low, high] = std::minmax_element(rows.begin(), rows.end());
    return *high - *low;
}

TEST(PageFlattener, CurvedEdgesAndLinesBecomeStraight)
{
    const cv::Mat curved = CurvedPage(60);
    ASSERT_GT(TopEdgeSpread(curved), 50);
    ASSERT_GT(TextLineSpread(curved), 50);
    const cv::Mat flat = PageFlattener().Flatten(curved);
    ASSERT_EQ(flat.size(), curved.size());
    EXPECT_LE(TopEdgeSpread(flat), 4);
    EXPECT_LE(TextLineSpread(flat), 4);
}

TEST(PageFlattener, StraightPageIsLeftAsItIs)
{
    const cv::Mat straight = CurvedPage(0);
    EXPECT_EQ(cv::norm(PageFlattener().Flatten(straight), straight, cv::NORM_INF), 0);
}

prx_job BlankJob()
{
    prx_job job;
    std::memset(&job, 0, sizeof job);
    job.format = PRX_FORMAT_BASE64_JPEG;
    return job;
}

TEST(JobSteps, A4WideKeepsTheMiddleHalfOfTheFrame)
{
    cv::Mat frame(400, 800, CV_8UC3, kDesk);
    frame.colRange(200, 600).setTo(kPaper);
    prx_job job = BlankJob();
    job.a4Wide = 1;
    const ProcessedPages pages = ProcessImage(frame, job);
    ASSERT_EQ(pages.pages.size(), 1u);
    EXPECT_EQ(pages.pages[0].size(), cv::Size(400, 400));
    EXPECT_TRUE(AllPixelsAre(pages.pages[0], kPaper, 0));
    // The DPI stays that of the whole frame: the frame spans A4's long side.
    EXPECT_EQ(pages.dpis[0], std::lround(CaptureDpi(800)));
}

TEST(JobSteps, ScanWideTwoTakesTheFrameForA3)
{
    EXPECT_DOUBLE_EQ(CaptureDpi(2970, 1), 254.0);
    EXPECT_DOUBLE_EQ(CaptureDpi(2970, 0), 254.0);
    EXPECT_NEAR(CaptureDpi(2970, 2), 254.0 * 297.0 / 420.0, 1e-9);
}

struct FixedSizeCase {
    cv::Size page;
    int32_t width, height;
    cv::Size expected;
    int32_t expectedDpi;
};

TEST(JobSteps, FixedSizeFollowsThePageOrientation)
{
    const FixedSizeCase cases[] = {
        {{1000, 1400}, 800, 1120, {800, 1120}, 160},  // same orientation
        {{1400, 1000}, 800, 1120, {1120, 800}, 160},  // turned page: the sides swap
        {{500, 700}, 1000, 1400, {1000, 1400}, 400},  // enlarged
    };
    for (const FixedSizeCase& c : cases) {
        SCOPED_TRACE(c.page);
        cv::Mat page(c.page, CV_8UC3, kPaper);
        EXPECT_EQ(FitFixedSize(page, 200, c.width, c.height), c.expectedDpi);
        EXPECT_EQ(page.size(), c.expected);
    }
}

TEST(JobSteps, RecordsWithBadNewFieldsAreRefused)
{
    const auto valid = [](void (*change)(prx_job&)) {
        prx_job job = BlankJob();
        change(job);
        return JobIsValid(job);
    };
    EXPECT_TRUE(valid([](prx_job& job) { job.scanWide = 2; }));
    EXPECT_FALSE(valid([](prx_job& job) { job.scanWide = 3; }));
    EXPECT_FALSE(valid([](prx_job& job) { job.jpegSizePriority = 3; }));
    EXPECT_TRUE(valid([](prx_job& job) {
        job.jpegSizePriority = 2;
        job.jpegMaxSize = -5;
    }));
    EXPECT_FALSE(valid([](prx_job& job) { job.fixedSize = 1; }));
    EXPECT_FALSE(valid([](prx_job& job) {
        job.fixedSize = 1;
        job.fixedWidth = 20000;
        job.fixedHeight = 10;
    }));
    EXPECT_TRUE(valid([](prx_job& job) {
        job.fixedSize = 1;
        job.fixedWidth = 800;
        job.fixedHeight = 600;
    }));
    EXPECT_TRUE(valid([](prx_job& job) { job.fixedWidth = -1; })) << "sizes without the flag are not read";
}

}  // namespace
}  // namespace velm::prx
