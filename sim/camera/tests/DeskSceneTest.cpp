// The desk camera's scene checked the way its users will look at it: the
// sheet found by OpenCV's contour search, the codes read by ZXing, the
// printed titles found where the scene says they are.
#define ZX_USE_UTF8
#include "SceneTestSupport.h"

#include <ZXing/ReadBarcode.h>
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>

using namespace scenetest;
using velm::sim::DeskScene;
using velm::sim::DocumentItem;
using velm::sim::FaceScene;
using velm::sim::SceneQuad;

namespace {

std::string SizeName(cv::Size size)
{
    return std::to_string(size.width) + "x" + std::to_string(size.height);
}

// The corners of the brightest large region, as a document scanner finds
// them: the outline of the Otsu threshold, cut into four sides at the
// corners of its simplified polygon, each side fitted with a line and the
// corners taken where the lines meet.
std::vector<cv::Point2f> SheetCorners(const cv::Mat& bgr)
{
    cv::Mat grey = Grey(bgr), binary;
    cv::GaussianBlur(grey, grey, cv::Size(5, 5), 0);
    cv::threshold(grey, binary, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
    std::vector<std::vector<cv::Point>> contours;
    cv::findContours(binary, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE);
    if (contours.empty())
        return {};
    const std::vector<cv::Point>& outline =
        *std::max_element(contours.begin(), contours.end(),
                          [](const auto& a, const auto& b) { return cv::contourArea(a) < cv::contourArea(b); });
    std::vector<cv::Point> polygon;
    cv::approxPolyDP(outline, polygon, 0.02 * cv::arcLength(outline, true), true);
    if (polygon.size() != 4)
        return {};
    std::vector<size_t> at;
    for (const cv::Point& corner : polygon)
        at.push_back(std::find(outline.begin(), outline.end(), corner) - outline.begin());
    std::vector<cv::Vec4f> sides;
    for (size_t i = 0; i < 4; ++i) {
        const size_t from = at[i], length = (at[(i + 1) % 4] + outline.size() - from) % outline.size();
        std::vector<cv::Point> side;
        for (size_t k = length / 10; k < length - length / 10; ++k)  // away from the rounded corners
            side.push_back(outline[(from + k) % outline.size()]);
        cv::Vec4f line;
        cv::fitLine(side, line, cv::DIST_L2, 0, 0.01, 0.01);
        sides.push_back(line);
    }
    std::vector<cv::Point2f> corners;
    for (size_t i = 0; i < 4; ++i) {
        const cv::Vec4f a = sides[(i + 3) % 4], b = sides[i];
        // a0 + s * da = b0 + t * db, solved for s.
        const double cross = a[0] * b[1] - a[1] * b[0];
        const double s = ((b[2] - a[2]) * b[1] - (b[3] - a[3]) * b[0]) / cross;
        // Pixel (x, y) covers [x, x + 1) in the scene's fractions times the size.
        corners.emplace_back(static_cast<float>(a[2] + s * a[0] + 0.5), static_cast<float>(a[3] + s * a[1] + 0.5));
    }
    return corners;
}

double MeanGreyAround(const cv::Mat& grey, cv::Point2d at, int radius)
{
    const cv::Rect patch(cvRound(at.x) - radius, cvRound(at.y) - radius, 2 * radius + 1, 2 * radius + 1);
    return cv::mean(grey(patch & cv::Rect(0, 0, grey.cols, grey.rows)))[0];
}

class SheetPlacement : public ::testing::TestWithParam<cv::Size> {};

TEST_P(SheetPlacement, ContourSearchFindsTheSheetAtTheDocumentQuad)
{
    const cv::Size size = GetParam();
    const DeskScene scene;
    const Frame frame = Render(scene, size, 0);
    const std::vector<cv::Point2f> expected = ToPixels(scene.DocumentQuad(), size);

    const std::vector<cv::Point2f> found = SheetCorners(frame.image);
    ASSERT_EQ(found.size(), 4u) << "the sheet's outline is not a quadrilateral";
    // The outline runs over the last paper pixels, half a pixel inside the
    // edge, and the shadow pulls it in a little more at the far corner.
    const double tolerance = 1.5 + 0.0005 * size.height;
    for (const cv::Point2f& corner : expected) {
        double nearest = 1e9;
        for (const cv::Point2f& p : found)
            nearest = std::min(nearest, cv::norm(p - corner));
        EXPECT_LE(nearest, tolerance) << "corner " << corner;
    }

    // Near every corner, paper inside and desk outside.
    const cv::Mat grey = Grey(frame.image);
    const cv::Point2f centre = (expected[0] + expected[1] + expected[2] + expected[3]) * 0.25f;
    const int radius = std::max(1, size.height / 200);
    for (const cv::Point2f& corner : expected) {
        const cv::Point2d inward = cv::Point2d(centre - corner) * 0.04;
        const double paper = MeanGreyAround(grey, cv::Point2d(corner) + inward, radius);
        const double desk = MeanGreyAround(grey, cv::Point2d(corner) - inward, radius);
        EXPECT_GT(paper, 190.0) << "corner " << corner;
        EXPECT_LT(desk, 150.0) << "corner " << corner;
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, SheetPlacement,
                         ::testing::Values(cv::Size(640, 480), cv::Size(1536, 1152), cv::Size(1280, 720)),
                         [](const auto& info) { return SizeName(info.param); });

struct CodeCase {
    ZXing::BarcodeFormat format;
    DocumentItem item;
    std::string text;
};

class PrintedCodes : public ::testing::TestWithParam<cv::Size> {};

// One format per read: ZXing 1.4 trips an assertion of its own when asked
// for a QR code and a Code 128 at once and a Code 128 spans several rows.
TEST_P(PrintedCodes, DecodeToTheirTextWhereTheDocumentSaysTheyAre)
{
    const cv::Size size = GetParam();
    const DeskScene scene;
    const Frame frame = Render(scene, size, 7);
    const ZXing::ImageView view(frame.image.data, size.width, size.height, ZXing::ImageFormat::BGR,
                                static_cast<int>(frame.stride));
    const CodeCase codes[] = {{ZXing::BarcodeFormat::QRCode, DocumentItem::QrCode, DeskScene::QrText()},
                              {ZXing::BarcodeFormat::Code128, DocumentItem::Barcode, DeskScene::BarcodeText()}};
    for (const CodeCase& code : codes) {
        SCOPED_TRACE(ZXing::ToString(code.format));
        ZXing::DecodeHints hints;
        hints.setFormats(code.format);
        const ZXing::Result result = ZXing::ReadBarcode(view, hints);
        ASSERT_TRUE(result.isValid()) << "not read";
        EXPECT_EQ(result.text(), code.text);

        const std::vector<cv::Point2f> box = ToPixels(scene.DocumentItemQuad(code.item), size);
        const ZXing::Position& position = result.position();
        for (int i = 0; i < 4; ++i) {
            const cv::Point2f corner(static_cast<float>(position[i].x), static_cast<float>(position[i].y));
            EXPECT_GE(cv::pointPolygonTest(box, corner, true), -2.0)
                << "symbol corner " << corner << " outside its box";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, PrintedCodes, ::testing::Values(cv::Size(1536, 1152), cv::Size(4608, 3456)),
                         [](const auto& info) { return SizeName(info.param); });

// The box of an item, straightened to an upright image of its own.
cv::Mat Straighten(const cv::Mat& bgr, const SceneQuad& quad, cv::Size out)
{
    const std::vector<cv::Point2f> from = ToPixels(quad, bgr.size());
    const std::vector<cv::Point2f> to = {{0, 0},
                                         {static_cast<float>(out.width), 0},
                                         {static_cast<float>(out.width), static_cast<float>(out.height)},
                                         {0, static_cast<float>(out.height)}};
    cv::Mat upright;
    cv::warpPerspective(Grey(bgr), upright, cv::getPerspectiveTransform(from, to), out, cv::INTER_AREA);
    return upright;
}

struct TitleCase {
    const char* name;
    DocumentItem item;
    // Separate strokes a glyph has at least, on average: a missing glyph
    // drawn as a box or as nothing has one or none.
    double strokesPerCharacter;
    size_t characters;
};

void PrintTo(const TitleCase& title, std::ostream* out)
{
    *out << title.name;
}

class PrintedTitles : public ::testing::TestWithParam<TitleCase> {};

TEST_P(PrintedTitles, InkOfSeparateGlyphsFillsTheCentreOfTheTitleLine)
{
    const TitleCase& title = GetParam();
    const DeskScene scene;
    const Frame frame = Render(scene, {2592, 1944}, 0);
    const cv::Mat line = Straighten(frame.image, scene.DocumentItemQuad(title.item), {1600, 100});
    cv::Mat ink;
    cv::threshold(line, ink, 120, 255, cv::THRESH_BINARY_INV);

    const double share = cv::countNonZero(ink) / static_cast<double>(ink.total());
    EXPECT_GT(share, 0.04);
    EXPECT_LT(share, 0.5);
    cv::Mat labels;
    const int strokes = cv::connectedComponents(ink, labels, 8) - 1;
    EXPECT_GE(strokes, title.strokesPerCharacter * title.characters);

    // Titles are centred on the line.
    const cv::Rect inked = cv::boundingRect(ink);
    EXPECT_NEAR(inked.x + inked.width / 2.0, line.cols / 2.0, line.cols * 0.03);
    EXPECT_GT(inked.width, line.cols / 3);
}

INSTANTIATE_TEST_SUITE_P(Titles, PrintedTitles,
                         ::testing::Values(TitleCase{"English", DocumentItem::EnglishTitle, 0.9,
                                                     DeskScene::EnglishTitle().size() - 4},
                                           TitleCase{"Chinese", DocumentItem::ChineseTitle, 1.5, 9}),
                         [](const auto& info) { return std::string(info.param.name); });

double MeanAbsoluteDifference(const cv::Mat& a, const cv::Mat& b)
{
    cv::Mat difference;
    cv::absdiff(a, b, difference);
    const cv::Scalar perChannel = cv::mean(difference);
    return (perChannel[0] + perChannel[1] + perChannel[2]) / 3.0;
}

// Both scenes deliver frames the same way, so they share these checks.
template <class Scene>
class StillScene : public ::testing::Test {
};

using Scenes = ::testing::Types<DeskScene, FaceScene>;
TYPED_TEST_SUITE(StillScene, Scenes);

TYPED_TEST(StillScene, SameVariantRepeatsExactlyAndOthersDifferByNoiseOnly)
{
    const cv::Size size(800, 600);
    const TypeParam scene(1);
    const Frame first = Render(scene, size, 4);
    EXPECT_EQ(first.bytes, Render(scene, size, 4).bytes);
    EXPECT_EQ(first.bytes, Render(TypeParam(1), size, 4).bytes) << "a new scene draws another frame";

    for (uint32_t other : {0u, 5u, 1000u}) {
        const double difference = MeanAbsoluteDifference(first.image, Render(scene, size, other).image);
        EXPECT_GT(difference, 0.5) << "variant " << other;
        EXPECT_LT(difference, 6.0) << "variant " << other;
    }
}

TYPED_TEST(StillScene, FramesOfAnyShapeLeaveTheRowPaddingAlone)
{
    // Odd rows (999 bytes, padded to 1000 and more), single pixels and
    // frames so thin that the sheet's corners get needle sharp.
    const cv::Size sizes[] = {{333, 101}, {1, 1}, {2, 3}, {velm::sim::kMaxSceneSide, 2}, {3, velm::sim::kMaxSceneSide}};
    const TypeParam scene;
    for (const cv::Size& size : sizes) {
        const Frame frame = Render(scene, size, 0);
        const size_t length = frame.stride - size.width * 3;
        for (int y = 0; y < size.height; ++y) {
            const uint8_t* padding = frame.bytes.data() + y * frame.stride + size.width * 3;
            ASSERT_EQ(std::count(padding, padding + length, 0xA5), static_cast<long>(length))
                << "row " << y << " of " << size;
        }
    }
}

TYPED_TEST(StillScene, BadSizesAndBuffersAreRefused)
{
    std::vector<uint8_t> buffer(64 * 3 * 64);
    struct Bad {
        const char* what;
        int width, height;
        uint8_t* bgr;
        size_t stride;
    };
    const Bad cases[] = {
        {"zero width", 0, 64, buffer.data(), 64 * 3},
        {"negative height", 64, -1, buffer.data(), 64 * 3},
        {"too wide", velm::sim::kMaxSceneSide + 1, 1, buffer.data(), 3 * (velm::sim::kMaxSceneSide + 1)},
        {"no buffer", 64, 64, nullptr, 64 * 3},
        {"short rows", 64, 64, buffer.data(), 64 * 3 - 1},
    };
    const TypeParam scene;
    for (const Bad& bad : cases)
        EXPECT_THROW(scene.Render(bad.width, bad.height, 0, bad.bgr, bad.stride), std::invalid_argument) << bad.what;
}

TYPED_TEST(StillScene, SeedsGiveDifferentCameras)
{
    const cv::Size size(640, 480);
    EXPECT_GT(MeanAbsoluteDifference(Render(TypeParam(1), size, 0).image, Render(TypeParam(2), size, 0).image), 0.5);
}

TEST(DeskScene, ThreadsRenderingAtOnceGetTheFramesOfOneThread)
{
    const cv::Size sizes[] = {{1024, 768}, {1600, 1200}, {1024, 768}};
    std::vector<Frame> alone;
    {
        const DeskScene scene(3);
        for (size_t i = 0; i < std::size(sizes); ++i)
            alone.push_back(Render(scene, sizes[i], static_cast<uint32_t>(i)));
    }
    // A fresh scene, so that the threads also race to draw the page.
    const DeskScene shared(3);
    std::vector<Frame> together(std::size(sizes));
    std::vector<std::thread> threads;
    for (size_t i = 0; i < std::size(sizes); ++i)
        threads.emplace_back([&, i] { together[i] = Render(shared, sizes[i], static_cast<uint32_t>(i)); });
    for (std::thread& t : threads)
        t.join();
    for (size_t i = 0; i < std::size(sizes); ++i)
        EXPECT_EQ(together[i].bytes, alone[i].bytes) << "frame " << i;
}

// Another page laid on the desk lies where the test sheet lies, in its own
// colours; a page that is no BGR image is refused.
TEST(DeskScene, APrintedPageLiesWhereTheSheetLies)
{
    const cv::Size size{1024, 768};
    auto red = std::make_shared<cv::Mat>(3508, 2480, CV_8UC3, cv::Scalar(40, 40, 220));
    const DeskScene scene(1, red);
    const Frame frame = Render(scene, size, 0);
    const Frame sheet = Render(DeskScene(1), size, 0);
    const SceneQuad quad = scene.DocumentQuad();
    double x = 0, y = 0;
    for (const auto& corner : quad) {
        x += corner.x * size.width / 4;
        y += corner.y * size.height / 4;
    }
    const cv::Vec3b centre = frame.image.at<cv::Vec3b>(static_cast<int>(y), static_cast<int>(x));
    EXPECT_GT(centre[2], 150) << "red ink on the page's centre";
    EXPECT_LT(centre[1], 100);
    EXPECT_LT(sheet.image.at<cv::Vec3b>(static_cast<int>(y), static_cast<int>(x))[2] -
                  sheet.image.at<cv::Vec3b>(static_cast<int>(y), static_cast<int>(x))[1],
              40)
        << "the test sheet is not red";
    // Outside the page the desk is the same desk.
    EXPECT_EQ(frame.image.at<cv::Vec3b>(5, 5), sheet.image.at<cv::Vec3b>(5, 5));
    EXPECT_THROW(DeskScene(1, std::make_shared<cv::Mat>(10, 10, CV_8UC1)), std::invalid_argument);
    EXPECT_THROW(DeskScene(1, nullptr), std::invalid_argument);
}

TEST(DeskScene, GeometryIsTheSameForEveryScene)
{
    const DeskScene a(1), b(99);
    const SceneQuad quad = a.DocumentQuad(), other = b.DocumentQuad();
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(quad[i].x, other[i].x);
        EXPECT_EQ(quad[i].y, other[i].y);
    }
    // A4 portrait in a 4:3 frame, tilted and with a keystone, not a rectangle.
    const cv::Size frame(4000, 3000);
    const std::vector<cv::Point2f> corners = ToPixels(quad, frame);
    const double top = cv::norm(corners[1] - corners[0]), bottom = cv::norm(corners[2] - corners[3]);
    const double left = cv::norm(corners[3] - corners[0]), right = cv::norm(corners[2] - corners[1]);
    EXPECT_NEAR((left + right) / (top + bottom), 297.0 / 210.0, 0.03);
    EXPECT_NEAR((left + right) / 2 / frame.height, 0.65, 0.05);
    EXPECT_GT(bottom / top, 1.02);
    const double tilt = std::atan2(corners[1].y - corners[0].y, corners[1].x - corners[0].x) * 180 / CV_PI;
    EXPECT_GT(std::abs(tilt), 1.5);
    EXPECT_LT(std::abs(tilt), 4.0);
    // Every printed item lies on the sheet.
    for (DocumentItem item :
         {DocumentItem::EnglishTitle, DocumentItem::ChineseTitle, DocumentItem::QrCode, DocumentItem::Barcode})
        for (const cv::Point2f& p : ToPixels(a.DocumentItemQuad(item), frame))
            EXPECT_GT(cv::pointPolygonTest(corners, p, true), 20.0) << "item " << static_cast<int>(item);
}

}  // namespace
