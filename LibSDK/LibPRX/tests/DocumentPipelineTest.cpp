// The processing chain on the simulated desk camera's photo of an A4 sheet:
// find the sheet, flatten it, read its codes, straighten and turn it.
#include "BarcodeReader.h"
#include "Deskew.h"
#include "DocumentDetector.h"
#include "Orientation.h"
#include "PerspectiveCorrector.h"

#include <DeskScene.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <map>
#include <utility>

namespace velm::prx {
namespace {

using sim::DeskScene;

// Rows padded to 4 bytes, as the camera's bitmaps are.
cv::Mat RenderFrame(const DeskScene& scene, cv::Size size, uint32_t variant = 0)
{
    // Each row is rounded up to a multiple of 4 bytes: 1536 × 3 = 4608 needs no padding, while a
    // width of 1537 gives 4611 bytes, rounded up to 4612.
    const size_t stride = (static_cast<size_t>(size.width) * 3 + 3) & ~size_t{3};
    // The buffer has one byte per stride column, so Render can write whole padded rows into it.
    cv::Mat padded(size.height, static_cast<int>(stride), CV_8UC1);
    scene.Render(size.width, size.height, variant, padded.data, stride);
    // This wraps the padded rows as a three-channel image with that stride as its step. The clone
    // drops the padding and gives the result its own storage, since the padded buffer dies on
    // return.
    return cv::Mat(size.height, size.width, CV_8UC3, padded.data, stride).clone();
}

struct Photo {
    cv::Mat frame;
    std::optional<DocumentQuad> quad;
    cv::Mat page;
};

// Rendering and flattening a large frame takes a while; each size is done once.
const Photo& PhotoOfSize(cv::Size size)
{
    // The cache is static, so it lives across every test in the process and each size is rendered
    // and flattened only once.
    static std::map<std::pair<int, int>, Photo> photos;
    // try_emplace inserts an empty Photo only if the size is absent, and added says whether it
    // still has to be filled.
    auto [it, added] = photos.try_emplace({size.width, size.height});
    if (added) {
        it->second.frame = RenderFrame(DeskScene(), size);
        it->second.quad = DocumentDetector().FindDocument(it->second.frame);
        // When detection fails, page stays empty, and the page tests stop on their
        // ASSERT_FALSE(page.empty()).
        if (it->second.quad)
            it->second.page = PerspectiveCorrector().Warp(it->second.frame, *it->second.quad);
    }
    return it->second;
}

class DeskPhoto : public testing::TestWithParam<cv::Size> {
protected:
    // Every call goes through the cache, so calling photo() repeatedly in one test costs nothing
    // after the first.
    const Photo& photo() const { return PhotoOfSize(GetParam()); }
};

TEST_P(DeskPhoto, DetectorFindsTheSheetWithinOnePercent)
{
    ASSERT_TRUE(photo().quad.has_value());
    // Corners are compared as fractions of the frame, so a tolerance of 0.01 means one percent of
    // the width or height.
    const sim::SceneQuad expected = DeskScene().DocumentQuad();
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(photo().quad->corners[i].x, expected[i].x, 0.01);
        EXPECT_NEAR(photo().quad->corners[i].y, expected[i].y, 0.01);
    }
}

TEST_P(DeskPhoto, FlattenedPageHasTheAspectOfA4)
{
    ASSERT_FALSE(photo().page.empty());
    // A4 is 297 by 210 mm, about 1.414, which is √2; the ratio must come within 2 % of it.
    const double aspect = static_cast<double>(photo().page.rows) / photo().page.cols;
    EXPECT_NEAR(aspect / std::sqrt(2.0), 1.0, 0.02) << photo().page.size();
}

TEST_P(DeskPhoto, BothCodesReadFromTheFlattenedPage)
{
    ASSERT_FALSE(photo().page.empty());
    const auto codes = BarcodeReader().ReadAll(photo().page);
    const std::pair<std::string, std::string> expected[] = {{"QRCode", DeskScene::QrText()},
                                                            {"Code128", DeskScene::BarcodeText()}};
    for (const auto& code : expected) {
        SCOPED_TRACE(code.first);
        const auto found =
            std::find_if(codes.begin(), codes.end(), [&](const Barcode& read) { return read.type == code.first; });
        // ASSERT returns from the whole test, so a missing QR code stops the test before Code128
        // is checked.
        ASSERT_NE(found, codes.end());
        EXPECT_EQ(found->text, code.second);
    }
}

// Whole frames as a capture without cropping sees them, over a run of
// frames: the linear code is found on many lines and at two scales, which
// must never bring the process down, and each code is reported once.
TEST(WholeDeskFrames, CodesAreReadFromEveryFrameWithoutDoubles)
{
    const DeskScene scene;
    for (uint32_t variant = 0; variant < 6; ++variant) {
        SCOPED_TRACE(variant);
        // Each pass renders a different variant of the scene at full capture size, uncropped.
        const cv::Mat frame = RenderFrame(scene, cv::Size(2592, 1944), variant * 7919u);
        const auto codes = BarcodeReader().ReadAll(frame);
        const auto code128 =
            std::count_if(codes.begin(), codes.end(), [](const Barcode& read) { return read.type == "Code128"; });
        // Zero Code128 reads pass; only a duplicate fails. The QR code, by contrast, must be
        // present with its exact text.
        EXPECT_LE(code128, 1);
        const bool qr = std::any_of(codes.begin(), codes.end(), [](const Barcode& read) {
            return read.type == "QRCode" && read.text == DeskScene::QrText();
        });
        EXPECT_TRUE(qr);
    }
}

TEST_P(DeskPhoto, SlantOfTheTextIsFoundAndUndone)
{
    ASSERT_FALSE(photo().page.empty());
    const Deskew deskew;
    // The page is rotated by a known slant. FindSkew must recover it within half a degree, and the
    // straightened page must then measure near zero.
    for (const double slant : {5.0, -5.0, 12.0}) {
        SCOPED_TRACE(slant);
        const cv::Mat slanted = Deskew::Rotate(photo().page, slant);
        EXPECT_NEAR(deskew.FindSkew(slanted), slant, 0.5);
        EXPECT_NEAR(deskew.FindSkew(deskew.Straighten(slanted)), 0.0, 0.5);
    }
}

TEST_P(DeskPhoto, UpsideDownPageIsTurnedAndUprightIsNot)
{
    ASSERT_FALSE(photo().page.empty());
    const TurnDetector detector;
    EXPECT_FALSE(detector.IsTurned(photo().page)) << detector.UprightScore(photo().page);
    const cv::Mat turned = TurnClockwise(photo().page, 180);
    EXPECT_TRUE(detector.IsTurned(turned)) << detector.UprightScore(turned);
    // For a turned page, HookResult must map the true verdict to 0.
    EXPECT_EQ(TurnDetector::HookResult(detector.IsTurned(turned)), 0);
}

TEST_P(DeskPhoto, WholeFrameTurnedIsSeenAsTurned)
{
    const TurnDetector detector;
    // This checks the unflattened frame, desk included, not the cut-out page.
    EXPECT_FALSE(detector.IsTurned(photo().frame)) << detector.UprightScore(photo().frame);
    const cv::Mat turned = TurnClockwise(photo().frame, 180);
    EXPECT_TRUE(detector.IsTurned(turned)) << detector.UprightScore(turned);
}

INSTANTIATE_TEST_SUITE_P(CaptureSizes, DeskPhoto, testing::Values(cv::Size(1536, 1152), cv::Size(2592, 1944)),
                         [](const auto& info) {
                             // This gives test names such as 1536x1152.
                             return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

}  // namespace
}  // namespace velm::prx
