// The steps of a capture job on the simulated desk camera's photo and on
// plain drawn pages.
#include "DocumentDetector.h"
#include "JobSteps.h"

#include <DeskScene.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace velm::prx {
namespace {

// All other fields are zero, so each test sets only the fields it examines.
prx_job BlankJob()
{
    prx_job job;
    std::memset(&job, 0, sizeof job);
    job.format = PRX_FORMAT_BASE64_JPEG;
    return job;
}

cv::Mat DeskPhoto()
{
    // The lambda runs once, on the first call. The clone gives the static its own storage, without
    // the padding.
    static const cv::Mat photo = [] {
        const cv::Size size(1536, 1152);
        const size_t stride = (static_cast<size_t>(size.width) * 3 + 3) & ~size_t{3};
        cv::Mat padded(size.height, static_cast<int>(stride), CV_8UC1);
        sim::DeskScene().Render(size.width, size.height, 0, padded.data, stride);
        return cv::Mat(size.height, size.width, CV_8UC3, padded.data, stride).clone();
    }();
    // The returned cv::Mat shares the static's pixels, so writing into it would alter the photo
    // seen by later tests.
    return photo;
}

struct ResampleCase {
    cv::Size page;
    double captureDpi;
    int32_t requested;
    cv::Size expectedSize;
    int32_t expectedDpi;
};

TEST(JobSteps, ResamplingGivesTheRequestedResolutionWithinTheSizeBound)
{
    // Unbounded output is page × requested / captureDpi, so 1000 × 500 at 100 dpi asked for 200
    // gives 2000 × 1000. 8000 wide at 400 dpi would be 32000, so it is capped at 16384: scale
    // 2.048, giving height 204.8 → 205 and 204.8 → 204 dpi. A 4000² page at 300 dpi would be
    // 12000², so it comes out at 8000² and 200 dpi.
    const ResampleCase cases[] = {
        {{1000, 500}, 100.0, 0, {1000, 500}, 100},      // the capture's own
        {{1000, 500}, 100.0, 200, {2000, 1000}, 200},   // enlarged
        {{1000, 500}, 100.0, 50, {500, 250}, 50},       // reduced
        {{8000, 100}, 100.0, 400, {16384, 205}, 204},   // bound by the longest side
        {{4000, 4000}, 100.0, 300, {8000, 8000}, 200},  // bound by the pixel count
    };
    for (const ResampleCase& c : cases) {
        SCOPED_TRACE(c.requested);
        cv::Mat page(c.page, CV_8UC3, cv::Scalar::all(200));
        // The page is resized in place, and the return value is the resolution actually reached.
        EXPECT_EQ(ResampleToDpi(page, c.captureDpi, c.requested), c.expectedDpi);
        EXPECT_EQ(page.size(), c.expectedSize);
    }
}

struct RegionCase {
    int32_t processType;
    size_t regions;
    double aspect;  // height over width of the first region
};

TEST(JobSteps, ProcessTypesKeepTheirRegions)
{
    const cv::Mat photo = DeskPhoto();
    // NONE keeps the frame's 1152/1536 = 0.75, and an ID card is 54 by 85.6 mm. Each ratio is held
    // within 3 %.
    const RegionCase cases[] = {
        {PRX_PROCESS_NONE, 1, 1152.0 / 1536.0},
        {PRX_PROCESS_DOCUMENT, 1, std::sqrt(2.0)},
        {PRX_PROCESS_DOCUMENT_STRAIGHT, 1, std::sqrt(2.0)},
        {PRX_PROCESS_ID_CARD, 1, 54.0 / 85.6},
        {PRX_PROCESS_OBJECTS_FLAT, 1, std::sqrt(2.0)},
    };
    for (const RegionCase& c : cases) {
        SCOPED_TRACE(c.processType);
        prx_job job = BlankJob();
        job.processType = c.processType;
        const auto regions = CutRegions(photo, job);
        ASSERT_EQ(regions.size(), c.regions);
        EXPECT_NEAR(static_cast<double>(regions[0].rows) / regions[0].cols / c.aspect, 1.0, 0.03);
    }
}

TEST(JobSteps, CropTakesTheQuadrilateralOfTheJob)
{
    cv::Mat image(400, 800, CV_8UC3, cv::Scalar::all(30));
    image(cv::Rect(200, 100, 400, 200)).setTo(cv::Scalar::all(240));
    prx_job job = BlankJob();
    job.processType = PRX_PROCESS_CROP;
    // These are four normalised x, y pairs from the top-left, clockwise. On 800 × 400 they span x
    // 200–600 and y 100–300, the 400 × 200 bright field.
    const float crop[8] = {0.25f, 0.25f, 0.75f, 0.25f, 0.75f, 0.75f, 0.25f, 0.75f};
    std::memcpy(job.crop, crop, sizeof crop);
    const auto regions = CutRegions(image, job);
    ASSERT_EQ(regions.size(), 1u);
    EXPECT_NEAR(regions[0].cols, 400, 2);
    EXPECT_NEAR(regions[0].rows, 200, 2);
    // A first-channel mean above 230 shows the crop stayed inside the field of 240.
    EXPECT_GT(cv::mean(regions[0])[0], 230.0) << "the crop missed the bright field";
}

TEST(JobSteps, SeparateObjectsBecomeSeparatePages)
{
    // The two sheets cover 300 × 190 = 57000 and 320 × 200 = 64000 pixels, so the second is the
    // largest.
    cv::Mat desk(600, 900, CV_8UC3, cv::Scalar::all(40));
    desk(cv::Rect(50, 100, 300, 190)).setTo(cv::Scalar::all(230));
    desk(cv::Rect(500, 300, 320, 200)).setTo(cv::Scalar::all(230));
    prx_job job = BlankJob();
    job.processType = PRX_PROCESS_OBJECTS;
    EXPECT_EQ(CutRegions(desk, job).size(), 2u);
    job.processType = PRX_PROCESS_LARGEST_OBJECT;
    const auto largest = CutRegions(desk, job);
    ASSERT_EQ(largest.size(), 1u);
    EXPECT_NEAR(largest[0].cols, 320, 6);
    EXPECT_NEAR(largest[0].rows, 200, 6);
}

TEST(JobSteps, QuarterTurnAndSpreadMakeTheirPages)
{
    cv::Mat image(300, 400, CV_8UC3, cv::Scalar::all(220));
    prx_job job = BlankJob();
    // A quarter turn swaps the sides: 400 × 300 becomes 300 × 400.
    job.angle = 90;
    auto processed = ProcessImage(image, job);
    ASSERT_EQ(processed.pages.size(), 1u);
    EXPECT_EQ(processed.pages[0].size(), cv::Size(300, 400));
    // bpd splits the turned page in two, and their widths must add up to its 300 columns with none
    // lost.
    job.bpd = 1;
    processed = ProcessImage(image, job);
    ASSERT_EQ(processed.pages.size(), 2u);
    EXPECT_EQ(processed.pages[0].cols + processed.pages[1].cols, 300);
}

TEST(JobSteps, PagesPaintedOnLeaveTheFrameAsItWas)
{
    // A sheet nearly filling the photo, a strip of dark desk around it.
    cv::Mat photo(400, 300, CV_8UC3, cv::Scalar::all(40));
    // This leaves a desk strip of 20 px left and right and 25 px top and bottom.
    photo(cv::Rect(20, 25, 260, 350)).setTo(cv::Scalar::all(235));
    const cv::Mat before = photo.clone();
    for (const int32_t processType : {PRX_PROCESS_NONE, PRX_PROCESS_OBJECTS, PRX_PROCESS_LARGEST_OBJECT}) {
        SCOPED_TRACE(processType);
        prx_job job = BlankJob();
        job.processType = processType;
        job.pageFill = 1;  // paints around the sheet white
        const ProcessedPages processed = ProcessImage(photo, job);
        ASSERT_FALSE(processed.pages.empty());
        EXPECT_GT(cv::mean(processed.pages[0])[0], cv::mean(photo)[0] + 10) << "the desk was painted over";
        // ProcessImage must never write into the caller's frame: even one changed pixel fails.
        EXPECT_EQ(cv::norm(photo, before, cv::NORM_INF), 0.0);
    }
}

TEST(JobSteps, BarcodeTypesHaveStableNumbers)
{
    // The numbers are fixed. An empty name gives 0, and any unknown name gives 99.
    EXPECT_EQ(BarcodeTypeCode("QRCode"), 1);
    EXPECT_EQ(BarcodeTypeCode("Code128"), 6);
    EXPECT_EQ(BarcodeTypeCode("EAN-13"), 10);
    EXPECT_EQ(BarcodeTypeCode(""), 0);
    EXPECT_EQ(BarcodeTypeCode("Something"), 99);
}

}  // namespace
}  // namespace velm::prx
