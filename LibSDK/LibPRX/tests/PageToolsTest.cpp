// Colour modes, right-angle turns, object search and spread splitting on
// drawn images whose every part is known.
#include "../Errors.h"
#include "BarcodeReader.h"
#include "ColourModes.h"
#include "DocumentDetector.h"
#include "Orientation.h"
#include "SpreadSplitter.h"
#include "TwoCards.h"

#include <DeskScene.h>
#include <SheetCanvas.h>
#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <functional>

namespace velm::prx {
namespace {

const cv::Scalar kRed(0, 0, 255);
// The stamp's box: the disc drawn in it is centred at (120, 360) with radius 120 / 2 - 4 = 56, so
// it stays inside the box, and the red-stamp check below whitens exactly this box.
const cv::Rect kStamp(60, 300, 120, 120);
// Its BGR colour (170, 120, 90) has an 8-bit HSV saturation of (170 - 90) / 170 * 255 = 120, which
// gives the colour checks a known starting value.
const cv::Rect kBlueField(300, 300, 110, 70);
// Paper here is darkened by the gradient to about 235 - 110 * 590 / 640 = 134, against about 235
// at the left edge.
const cv::Point kShadedPaper(590, 40);
const cv::Point kPrint(45, 60);

// White paper whose right side lies in shadow, black print, a red stamp and
// a blue field.
cv::Mat Page()
{
    // Every column is set by the loop below, so the page needs no initial fill.
    cv::Mat page(480, 640, CV_8UC3);
    // Column x gets grey 235 - 110 * x / 640, for example 180 at x = 320 and about 125 at x = 639,
    // which shades the paper from left to right.
    for (int x = 0; x < page.cols; ++x)
        page.col(x).setTo(cv::Scalar::all(235 - 110.0 * x / page.cols));
    // Four lines of grey-20 text with baselines at y = 70, 120, 170 and 220.
    for (int line = 0; line < 4; ++line)
        cv::putText(page, "Invoice No 2024 total", {40, 70 + 50 * line}, cv::FONT_HERSHEY_SIMPLEX, 1.2,
                    cv::Scalar::all(20), 3);
    cv::circle(page, (kStamp.tl() + kStamp.br()) / 2, kStamp.width / 2 - 4, cv::Scalar(40, 40, 200), cv::FILLED);
    cv::rectangle(page, kBlueField, cv::Scalar(170, 120, 90), cv::FILLED);
    return page;
}

// True only if B, G and R are equal at every pixel; equality is transitive, so comparing B with G
// and G with R covers all three.
bool ChannelsEqual(const cv::Mat& bgr)
{
    std::vector<cv::Mat> planes;
    cv::split(bgr, planes);
    return cv::countNonZero(planes[0] != planes[1]) == 0 && cv::countNonZero(planes[1] != planes[2]) == 0;
}

// reshape(1) views every channel byte as its own element, so any byte other than 0 or 255 fails;
// it does not require the channels to agree, which is why callers pair it with ChannelsEqual.
bool OnlyBlackAndWhite(const cv::Mat& bgr)
{
    const cv::Mat flat = bgr.reshape(1);
    return cv::countNonZero((flat != 0) & (flat != 255)) == 0;
}

// Mean of the 8-bit HSV saturation channel (0 to 255) over the area, for example 120 for the
// untouched blue field.
double Saturation(const cv::Mat& bgr, const cv::Rect& area)
{
    cv::Mat hsv;
    cv::cvtColor(bgr(area), hsv, cv::COLOR_BGR2HSV);
    return cv::mean(hsv)[1];
}

// One colour mode and the check its result must pass, given the untouched page and the result.
struct ModeCase {
    ColourMode mode;
    std::function<void(const cv::Mat& page, const cv::Mat& result)> check;
};

// Every mode runs on the same page; each result must keep the page's size and three 8-bit channels
// before its own check runs.
TEST(ColourModes, EachModeDoesWhatItSays)
{
    const cv::Mat page = Page();
    const ModeCase cases[] = {
        {ColourMode::Colour,
         [](const cv::Mat& in, const cv::Mat& out) { EXPECT_EQ(cv::norm(in, out, cv::NORM_INF), 0); }},
        {ColourMode::Grey,
         [](const cv::Mat& in, const cv::Mat& out) {
             // Grey must leave no colour, so even the blue field's saturation must fall below 1 of
             // 255.
             EXPECT_TRUE(ChannelsEqual(out));
             EXPECT_LT(Saturation(out, kBlueField), 1.0);
         }},
        {ColourMode::BlackWhite,
         [](const cv::Mat&, const cv::Mat& out) {
             // Black-and-white output may hold only 0 or 255, with all three channels equal.
             EXPECT_TRUE(OnlyBlackAndWhite(out));
             EXPECT_TRUE(ChannelsEqual(out));
             // The paper here starts near 134, not 235, so the output must whiten paper whatever
             // its shading.
             EXPECT_EQ(out.at<cv::Vec3b>(kShadedPaper), cv::Vec3b(255, 255, 255)) << "shadow left on the paper";
             // The box covers the first three text lines; reshape(1) counts bytes, so each black
             // pixel adds 3 to the more than 1000 zero bytes required.
             EXPECT_GT(cv::countNonZero(out(cv::Rect(40, 40, 500, 170)).reshape(1) == 0), 1000) << "print lost";
         }},
        {ColourMode::DocumentEnhance,
         [](const cv::Mat& in, const cv::Mat& out) {
             // Shaded paper must come out nearly white in the green channel, up from about 134.
             EXPECT_GT(out.at<cv::Vec3b>(kShadedPaper)[1], 240) << "shadow left on the paper";
             // The print area's mean blue may rise by less than 60, so text is not washed out
             // along with the shadow.
             EXPECT_LT(cv::mean(out(cv::Rect(40, 40, 500, 170)))[0], cv::mean(in(cv::Rect(40, 40, 500, 170)))[0] + 60);
             // The blue field must keep at least 80 % of its saturation, about 96 of the starting
             // 120.
             EXPECT_GT(Saturation(out, kBlueField), 0.8 * Saturation(in, kBlueField)) << "colour lost";
         }},
        {ColourMode::ColourEnhance,
         [](const cv::Mat& in, const cv::Mat& out) {
             // Saturation must grow by over 20 %, from 120 to above 144.
             EXPECT_GT(Saturation(out, kBlueField), 1.2 * Saturation(in, kBlueField));
             // Shaded paper must still be brightened, from about 134 to above 200.
             EXPECT_GT(out.at<cv::Vec3b>(kShadedPaper)[1], 200);
         }},
        {ColourMode::RedStampOnBlackWhite,
         [](const cv::Mat&, const cv::Mat& out) {
             // The stamp's centre (120, 360) lies inside the disc and must come out pure red in
             // BGR order.
             const cv::Point centre = (kStamp.tl() + kStamp.br()) / 2;
             EXPECT_EQ(out.at<cv::Vec3b>(centre), cv::Vec3b(0, 0, 255));
             // Whitening the stamp's box on a copy leaves only the rest of the page, which must be
             // plain black and white; the blue field would fail the channel check if it kept its
             // colour.
             cv::Mat rest = out.clone();
             rest(kStamp).setTo(cv::Scalar::all(255));
             EXPECT_TRUE(OnlyBlackAndWhite(rest));
             EXPECT_TRUE(ChannelsEqual(rest)) << "blue field kept its colour";
         }},
        {ColourMode::Negative,
         [](const cv::Mat& in, const cv::Mat& out) {
             // Inverting the output again must give the input back exactly, with no byte off by
             // even 1.
             cv::Mat back = cv::Scalar::all(255) - out;
             EXPECT_EQ(cv::norm(in, back, cv::NORM_INF), 0);
         }},
    };
    for (const auto& [mode, check] : cases) {
        // The mode's number labels any failure, since one test covers all the cases.
        SCOPED_TRACE(static_cast<int>(mode));
        // A new ColourModes object for each mode, so no state carries over from the mode before.
        const cv::Mat result = ColourModes().Apply(page, mode);
        ASSERT_EQ(result.size(), page.size());
        ASSERT_EQ(result.type(), CV_8UC3);
        check(page, result);
    }
}

// Apply also takes a raw int32 mode; -1, 7 and 100 must each throw CodedFailure with
// INVALID_ARGUMENT, and returning normally counts as a failure.
TEST(ColourModes, ModesOutsideTheRangeAreRefused)
{
    for (const int32_t mode : {-1, 7, 100}) {
        try {
            ColourModes().Apply(Page(), mode);
            ADD_FAILURE() << mode;
        } catch (const exports::CodedFailure& failure) {
            EXPECT_EQ(failure.Code(), PRX_ERROR_INVALID_ARGUMENT);
        }
    }
}

// A 30-wide, 20-high black image with one white pixel at the top-left, so each turn's size and
// marker position show its direction.
TEST(TurnClockwise, CornerMovesAsTheAngleSays)
{
    cv::Mat image(20, 30, CV_8UC3, cv::Scalar::all(0));
    image.at<cv::Vec3b>(0, 0) = {255, 255, 255};
    const struct {
        int32_t degrees;
        cv::Size size;
        cv::Point marker;
    } cases[] = {{0, {30, 20}, {0, 0}}, {90, {20, 30}, {19, 0}}, {180, {30, 20}, {29, 19}}, {270, {20, 30}, {0, 29}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.degrees);
        const cv::Mat turned = TurnClockwise(image, c.degrees);
        ASSERT_EQ(turned.size(), c.size);
        EXPECT_EQ(turned.at<cv::Vec3b>(c.marker), cv::Vec3b(255, 255, 255));
    }
    // 45 is not a multiple of 90 and must throw.
    EXPECT_THROW(TurnClockwise(image, 45), exports::CodedFailure);
}

// Two cards on a drawn desk must give exactly two objects, each matching one card's known place.
TEST(DocumentDetector, TwoCardsGiveTwoObjects)
{
    const cv::Mat desk = testing_support::TwoCardsOnDesk();
    const auto cards = testing_support::TwoCardPlaces();
    const auto objects = DocumentDetector().FindObjects(desk);
    ASSERT_EQ(objects.size(), 2u);
    for (const auto& card : cards) {
        // The card's centre in pixels, divided by the desk's width and height so it is in the same
        // 0-to-1 units as the detector's corners.
        const cv::Point2f expected(card.center.x / desk.cols, card.center.y / desk.rows);
        const bool found = std::any_of(objects.begin(), objects.end(), [&](const DocumentQuad& quad) {
            cv::Point2f centre(0, 0);
            for (const auto& corner : quad.corners)
                centre += corner * 0.25f;
            // The mean of the four corners is the quad's centre; it must lie within 0.01 of a
            // card's centre.
            return std::hypot(centre.x - expected.x, centre.y - expected.y) < 0.01;
        });
        EXPECT_TRUE(found) << card.center;
    }
}

TEST(DocumentDetector, EmptyDeskHasNoDocument)
{
    // A single flat colour has no edges, so neither search may report anything.
    const cv::Mat desk(600, 800, CV_8UC3, cv::Scalar(60, 70, 80));
    EXPECT_FALSE(DocumentDetector().FindDocument(desk).has_value());
    EXPECT_TRUE(DocumentDetector().FindObjects(desk).empty());
}

TEST(DocumentDetector, CornersComeOrderedWhateverTheirOrderIn)
{
    // Expected order: top-left, top-right, bottom-right, bottom-left, which is clockwise from the
    // top-left.
    const std::array<cv::Point2f, 4> expected = {{{10, 12}, {200, 5}, {210, 300}, {4, 290}}};
    std::array<cv::Point2f, 4> shuffled = {expected[2], expected[0], expected[3], expected[1]};
    EXPECT_EQ(DocumentDetector::OrderCorners(shuffled), expected);
}

TEST(SpreadSplitter, CutsAtTheShadowOfTheFold)
{
    // Columns 1060 to 1140 darken to 120 at the gutter and rise 3 per column back to 240, the
    // paper's value, at both ends of the band.
    const int gutter = 1100;
    cv::Mat spread(1400, 2000, CV_8UC3, cv::Scalar::all(240));
    for (int x = gutter - 40; x <= gutter + 40; ++x)
        spread.col(x).setTo(cv::Scalar::all(120 + 3 * std::abs(x - gutter)));
    // Twenty text lines on each page, so the split is made among print and not on a blank sheet.
    for (int line = 0; line < 20; ++line) {
        cv::putText(spread, "left page text line", {100, 100 + 60 * line}, cv::FONT_HERSHEY_SIMPLEX, 1.5,
                    cv::Scalar::all(0), 3);
        cv::putText(spread, "right page line", {gutter + 100, 100 + 60 * line}, cv::FONT_HERSHEY_SIMPLEX, 1.5,
                    cv::Scalar::all(0), 3);
    }
    const PageSpread pages = SpreadSplitter().Split(spread);
    // The cut may miss the shadow's centre by up to 2000 / 100 = 20 columns.
    EXPECT_NEAR(pages.gutter, gutter, spread.cols / 100);
    // The left page ends at the gutter, and the two pages together hold every column of the
    // spread.
    EXPECT_EQ(pages.left.cols, pages.gutter);
    EXPECT_EQ(pages.left.cols + pages.right.cols, spread.cols);
    // An empty image is refused by throwing.
    EXPECT_THROW(SpreadSplitter().Split(cv::Mat()), exports::CodedFailure);
}

TEST(BarcodeReader, CodesSeenAtEveryScaleAreReadOnceEach)
{
    // The printed page at full print resolution: each code is found again
    // on every reduced copy the reader searches.
    static const cv::Mat page = sim::DrawPage();
    // The same page at full size and reduced to 0.6; INTER_AREA averages pixels when shrinking.
    for (const double scale : {1.0, 0.6}) {
        SCOPED_TRACE(scale);
        cv::Mat scaled;
        cv::resize(page, scaled, cv::Size(), scale, scale, cv::INTER_AREA);
        const std::vector<Barcode> codes = BarcodeReader().ReadAll(scaled);
        // Exactly two results, with the QR code first and the Code128 second, each with its known
        // text.
        ASSERT_EQ(codes.size(), 2u);
        EXPECT_EQ(codes[0].type, "QRCode");
        EXPECT_EQ(codes[0].text, sim::DeskScene::QrText());
        EXPECT_EQ(codes[1].type, "Code128");
        EXPECT_EQ(codes[1].text, sim::DeskScene::BarcodeText());
    }
}

}  // namespace
}  // namespace velm::prx
