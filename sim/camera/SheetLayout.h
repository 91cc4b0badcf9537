// Where things are on the printed page and where the page lies on the desk.
//
// The page is drawn flat once, as an A4 sheet at 300 dpi, and every frame
// maps it onto the desk through one homography. Sizes follow common print:
// the titles take about 1/25 of the page height, body lines about 1/60.
// The codes are sized so that they still decode when the page fills only
// 1152 rows: QR modules of 30 dots (about 6 pixels there) and Code 128
// modules of 12 dots (about 2.5 pixels).
#ifndef VELM_SIM_CAMERA_SHEETLAYOUT_H
#define VELM_SIM_CAMERA_SHEETLAYOUT_H

#include "DeskScene.h"

#include <opencv2/core.hpp>

namespace velm::sim::sheet {

constexpr int kWidth = 2480;   // 210 mm at 300 dpi
constexpr int kHeight = 3508;  // 297 mm
constexpr int kMargin = 210;
constexpr int kContentWidth = kWidth - 2 * kMargin;

constexpr int kTitleLineHeight = kHeight / 25;
constexpr int kTitleEm = 104;
constexpr int kBodyLineHeight = kHeight / 60;
constexpr int kBodyEm = 44;
constexpr int kSmallEm = 34;

constexpr int kHeaderBaseline = 205;
constexpr int kHeaderRuleY = 240;
constexpr int kEnglishTitleTop = 290;
constexpr int kChineseTitleTop = kEnglishTitleTop + kTitleLineHeight + 10;
constexpr int kTitleRuleY = kChineseTitleTop + kTitleLineHeight + 30;
constexpr int kEnglishBodyTop = kTitleRuleY + 50;
constexpr int kParagraphGap = 40;
constexpr int kCodesRuleY = 1560;

// QR: 25 modules (version 2) plus a quiet zone of 4 modules on each side.
constexpr int kQrModule = 30;
constexpr int kQrQuietModules = 4;
constexpr int kQrLeft = kMargin;
constexpr int kQrTop = kCodesRuleY + 30;

// Code 128 with a quiet zone of 10 modules on each side.
constexpr int kBarModule = 12;
constexpr int kBarQuietModules = 10;
constexpr int kBarTop = 2660;
constexpr int kBarHeight = 230;
constexpr int kBarCaptionGap = 70;

constexpr int kFieldsLeft = 1290;
constexpr int kFieldsTop = kQrTop + 90;
constexpr int kFieldLineHeight = 84;

constexpr int kFooterRuleY = 3260;
constexpr int kFooterBaseline = 3320;

// The codes as the writer makes them: one element per module, 255 for a
// dark module; the bar pattern is a single row. Made once.
struct PrintedCodes {
    cv::Mat qr;
    cv::Mat bars;
};
const PrintedCodes& Codes();

// The item's box on the page, in page pixels. Titles own their whole line
// between the margins; the codes include their quiet zones.
cv::Rect ItemRect(DocumentItem item);

// The page corners on the desk, as fractions of the frame: an A4 portrait
// sheet 66 % of the frame high in a 4:3 frame, turned 2.5 degrees
// clockwise, its top edge 4 % shorter than its bottom edge as a camera a
// little in front of the page sees it.
SceneQuad DeskQuad();

// Maps page pixels (pixel centres at integer coordinates) to frame
// fractions.
cv::Matx33d PageToFrame();

}  // namespace velm::sim::sheet

#endif  // VELM_SIM_CAMERA_SHEETLAYOUT_H
