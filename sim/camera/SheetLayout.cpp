/*
 * Builds the page's code patterns and places page items and the page itself. Codes() makes the QR
 * and Code 128 patterns once, with no margin. ItemRect adds the quiet zones from the layout
 * constants to them. DeskQuad places the A4 outline in the frame with a turn and a keystone.
 * PageToFrame fits the homography from the page's pixel-edge corners to those four points.
 */
#include "SheetLayout.h"

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

#include <opencv2/imgproc.hpp>

#include <cmath>

namespace velm::sim::sheet {
namespace {

// Level 2 of the writer's 0..8 scale keeps the URL in a version 2 symbol,
// whose modules stay large enough for a frame of 1536x1152.
constexpr int kQrEccLevel = 2;

constexpr double kFrameAspect = 4.0 / 3.0;
constexpr double kSheetHeight = 0.66;  // of the frame height
constexpr double kSheetCentreX = 0.505, kSheetCentreY = 0.495;
constexpr double kTurnDegrees = 2.5;
constexpr double kKeystone = 0.02;  // half of the difference of the top and bottom widths

cv::Mat ModulesOf(const ZXing::BitMatrix& matrix)
{
    cv::Mat modules(matrix.height(), matrix.width(), CV_8UC1);
    for (int y = 0; y < matrix.height(); ++y)
        for (int x = 0; x < matrix.width(); ++x)
            modules.at<uint8_t>(y, x) = matrix.get(x, y) ? 255 : 0;
    return modules;
}

PrintedCodes MakeCodes()
{
    using ZXing::BarcodeFormat;
    using ZXing::MultiFormatWriter;
    PrintedCodes codes;
    codes.qr = ModulesOf(MultiFormatWriter(BarcodeFormat::QRCode)
                             .setMargin(0)
                             .setEccLevel(kQrEccLevel)
                             .encode(DeskScene::QrText(), 0, 0));
    codes.bars =
        ModulesOf(MultiFormatWriter(BarcodeFormat::Code128).setMargin(0).encode(DeskScene::BarcodeText(), 0, 1))
            .row(0)
            .clone();
    return codes;
}

}  // namespace

const PrintedCodes& Codes()
{
    static const PrintedCodes codes = MakeCodes();
    return codes;
}

cv::Rect ItemRect(DocumentItem item)
{
    switch (item) {
    case DocumentItem::EnglishTitle:
        return {kMargin, kEnglishTitleTop, kContentWidth, kTitleLineHeight};
    case DocumentItem::ChineseTitle:
        return {kMargin, kChineseTitleTop, kContentWidth, kTitleLineHeight};
    case DocumentItem::QrCode: {
        // The side counts the modules plus 4 quiet modules on each side. A 25-module symbol gives
        // (25 + 8) x 30 = 990 pixels.
        const int side = (Codes().qr.cols + 2 * kQrQuietModules) * kQrModule;
        return {kQrLeft, kQrTop, side, side};
    }
    case DocumentItem::Barcode: {
        const int width = (Codes().bars.cols + 2 * kBarQuietModules) * kBarModule;
        // The barcode is centred across the page, quiet zones included.
        return {(kWidth - width) / 2, kBarTop, width, kBarHeight};
    }
    }
    // Reached only for a value outside the listed items; it returns an empty rect.
    return {};
}

SceneQuad DeskQuad()
{
    // The page is 0.66 frame heights tall and 0.467 wide, keeping A4's 210:297 ratio.
    const double height = kSheetHeight, width = kSheetHeight * 210.0 / 297.0;
    const double turn = kTurnDegrees * CV_PI / 180.0;
    const double cosTurn = std::cos(turn), sinTurn = std::sin(turn);
    const double top = 1.0 - kKeystone, bottom = 1.0 + kKeystone;
    // Corners run top-left, top-right, bottom-right, bottom-left. The top is scaled by 0.98 and
    // the bottom by 1.02.
    const cv::Point2d local[4] = {{-width / 2 * top, -height / 2},
                                  {width / 2 * top, -height / 2},
                                  {width / 2 * bottom, height / 2},
                                  {-width / 2 * bottom, height / 2}};
    SceneQuad quad;
    for (int i = 0; i < 4; ++i) {
        // In frame heights; y grows downwards, so a positive turn is clockwise.
        const double x = local[i].x * cosTurn - local[i].y * sinTurn + kSheetCentreX * kFrameAspect;
        const double y = local[i].x * sinTurn + local[i].y * cosTurn + kSheetCentreY;
        // Rotation is done in frame heights so it is not sheared; x is then divided by the aspect
        // to give a fraction of the width.
        quad[i] = {x / kFrameAspect, y};
    }
    return quad;
}

cv::Matx33d PageToFrame()
{
    const SceneQuad quad = DeskQuad();
    // The page's outer edges lie half a pixel beyond its outer pixel centres.
    const cv::Point2f page[4] = {
        {-0.5f, -0.5f}, {kWidth - 0.5f, -0.5f}, {kWidth - 0.5f, kHeight - 0.5f}, {-0.5f, kHeight - 0.5f}};
    cv::Point2f frame[4];
    for (int i = 0; i < 4; ++i)
        frame[i] = {static_cast<float>(quad[i].x), static_cast<float>(quad[i].y)};
    // getPerspectiveTransform returns a 3x3 double matrix mapping each page corner exactly onto
    // its quad point.
    return cv::Matx33d(cv::getPerspectiveTransform(page, frame));
}

}  // namespace velm::sim::sheet
