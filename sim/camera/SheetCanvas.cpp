/*
 * Draws the flat test page that the desk scene photographs. DrawPage starts from BlankPaper and
 * creates one TextPainter that every helper shares. It then inks the header and titles, the two
 * body texts, the codes, the form fields with their signature and seal, and the footer. Later
 * steps draw over earlier ones. Positions come from the sheet layout constants, and the Chinese
 * body starts where the English body's returned position ends. Fixed seeds and fixed text make
 * every call produce the same image.
 */
#include "SheetCanvas.h"

#include "DeskScene.h"
#include "SheetLayout.h"
#include "TextPainter.h"

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <vector>

namespace velm::sim {
namespace {

using namespace sheet;

// Colours are in OpenCV's BGR order, so kSealInk, strongest in its last channel, prints red and
// kPenInk prints blue.
const cv::Scalar kPaper{238, 242, 245};
const cv::Scalar kBlackInk{34, 32, 30};
const cv::Scalar kGreyInk{112, 110, 108};
const cv::Scalar kRuleInk{150, 148, 146};
const cv::Scalar kSealInk{52, 44, 200};
const cv::Scalar kPenInk{130, 62, 28};

constexpr const char* kHeaderLeft = "VELM Document Services";
constexpr const char* kHeaderRight = "Form DC-01  Rev. 3";
constexpr const char* kEnglishBody[] = {
    ("This sheet is placed under the desk camera to check capture, cropping and recognition. "
     "The frame should show the whole page with its four corners, the printed text in English "
     "and Chinese, a QR code and a Code 128 barcode. Cropping finds the edges of the page and "
     "corrects its perspective; the codes below must decode to the text printed beside them, "
     "and the lines of text should be read back by optical character recognition."),
    ("Keep the page flat and inside the frame. Reference number VELM-000123, issued on "
     "18 May 2024 at counter 3."),
    "Checks: page corners, perspective, QR code, Code 128, English and Chinese text.",
};
constexpr const char* kChineseBody[] = {
    ("本页用于检查高拍仪的拍摄、裁边与识别功能。画面应完整显示整张纸及其四个角，页面上印有中英文文字、"
     "二维码和一维条码。裁边功能会找出纸张边缘并校正透视，条码应能识别为旁边印刷的内容，"
     "文字应能被光学字符识别正确读出。"),
    "请保持纸张平整并完全位于画面内。参考编号 VELM-000123，二〇二四年五月十八日于三号窗口签发。",
    "检查项目：纸张四角、透视校正、二维码、一维条码、中英文文字识别。",
};
constexpr const char* kFields[] = {
    "Name / 姓名:  ZHANG Wei  张伟",
    "Document No. / 证件号码:  VELM-000123",
    "Issued / 签发日期:  2024-05-18",
    "Office / 受理网点:  Counter 3  三号窗口",
    "Signature / 签名:",
};
constexpr const char* kSealRing = "维尔姆文档服务中心";
constexpr const char* kSealCentre = "测试专用章";
constexpr const char* kFooterLeft = "Page 1 of 1   第 1 页 共 1 页";
constexpr const char* kFooterRight = "For camera tests only   仅供测试使用";

// bold defaults to 0; only the titles pass a non-zero weight.
InkStyle Style(int em, const cv::Scalar& colour, double bold = 0.0)
{
    return {colour, em, bold};
}

void DrawRule(cv::Mat& page, int y, int thickness)
{
    // A filled band across the content width, from y down for thickness rows.
    cv::rectangle(page, cv::Rect(kMargin, y, kContentWidth, thickness), kRuleInk, cv::FILLED);
}

// Paper is never perfectly even: faint blotches of a level or two, smooth
// enough to be drawn small and scaled up.
cv::Mat BlankPaper()
{
    // A fixed seed keeps the blotches identical on every call.
    cv::RNG rng(0x9A9E12u);
    cv::Mat blotches(24, 18, CV_32F);
    rng.fill(blotches, cv::RNG::NORMAL, 0.0, 1.2);
    // The 24x18 noise is cubic-smoothed up to 310x438 (an eighth of the page). It is then merged
    // into three equal channels, so the blotches stay grey, and offset by the paper colour.
    cv::resize(blotches, blotches, cv::Size(kWidth / 8, kHeight / 8), 0, 0, cv::INTER_CUBIC);
    cv::Mat shade, small;
    cv::merge(std::vector<cv::Mat>(3, blotches), shade);
    shade += kPaper;
    // convertTo rounds and saturates, so values stay within 0..255 before the final linear upscale
    // to full size.
    shade.convertTo(small, CV_8UC3);
    cv::Mat page;
    cv::resize(small, page, cv::Size(kWidth, kHeight), 0, 0, cv::INTER_LINEAR);
    return page;
}

int DrawParagraphs(TextPainter& text, cv::Mat& page, const char* const* paragraphs, size_t count, int top)
{
    const InkStyle body = Style(kBodyEm, kBlackInk);
    // With kBodyLineHeight 58, the baseline sits 43 pixels below each line's top.
    const int ascent = kBodyLineHeight * 3 / 4;
    for (size_t i = 0; i < count; ++i) {
        for (const std::string& line : text.Wrap(paragraphs[i], kContentWidth, body)) {
            text.Draw(page, line, {kMargin, top + ascent}, body);
            top += kBodyLineHeight;
        }
        // Paragraphs are 20 pixels apart, and the return adds another 20. The next block therefore
        // starts a full kParagraphGap below the last line.
        top += kParagraphGap / 2;
    }
    return top + kParagraphGap / 2;
}

void DrawHeaderAndTitles(TextPainter& text, cv::Mat& page)
{
    const InkStyle small = Style(kSmallEm, kGreyInk);
    text.Draw(page, kHeaderLeft, {kMargin, kHeaderBaseline}, small);
    // Right-aligned by subtracting the measured width from the right margin.
    text.Draw(page, kHeaderRight, {kWidth - kMargin - text.Measure(kHeaderRight, small), kHeaderBaseline}, small);
    DrawRule(page, kHeaderRuleY, 4);

    const InkStyle title = Style(kTitleEm, kBlackInk, 0.03);
    // kTitleLineHeight is 140, so each title's baseline sits 112 below its top, and each title is
    // centred across the full page width.
    const int ascent = kTitleLineHeight * 4 / 5;
    for (auto [line, top] : {std::pair{DeskScene::EnglishTitle(), kEnglishTitleTop},
                             std::pair{DeskScene::ChineseTitle(), kChineseTitleTop}})
        text.Draw(page, line, {(kWidth - text.Measure(line, title)) / 2, top + ascent}, title);
    DrawRule(page, kTitleRuleY, 3);
}

void DrawModules(cv::Mat& page, const cv::Mat& modules, cv::Point topLeft, cv::Size module)
{
    // Any non-zero element is a dark module. Width and height are set separately, so the
    // single-row bar pattern becomes bars kBarHeight tall.
    for (int y = 0; y < modules.rows; ++y)
        for (int x = 0; x < modules.cols; ++x)
            if (modules.at<uint8_t>(y, x))
                cv::rectangle(
                    page,
                    cv::Rect(topLeft.x + x * module.width, topLeft.y + y * module.height, module.width, module.height),
                    kBlackInk, cv::FILLED);
}

void DrawCodes(TextPainter& text, cv::Mat& page)
{
    const PrintedCodes& codes = Codes();
    const cv::Rect qr = ItemRect(DocumentItem::QrCode);
    const int qrQuiet = kQrQuietModules * kQrModule;
    // The quiet zone is left as bare paper: 4 modules of 30 is 120 pixels on both axes inside the
    // item's box.
    DrawModules(page, codes.qr, qr.tl() + cv::Point(qrQuiet, qrQuiet), {kQrModule, kQrModule});

    const cv::Rect bars = ItemRect(DocumentItem::Barcode);
    // Bars are shifted only sideways (10 modules of 12 is 120 pixels), because they fill the box's
    // full height.
    DrawModules(page, codes.bars, bars.tl() + cv::Point(kBarQuietModules * kBarModule, 0), {kBarModule, kBarHeight});
    const InkStyle caption = Style(kBodyEm, kBlackInk);
    const std::string label = DeskScene::BarcodeText();
    // The caption is centred, with its baseline kBarCaptionGap below the bars' bottom edge.
    text.Draw(page, label, {(kWidth - text.Measure(label, caption)) / 2, bars.br().y + kBarCaptionGap}, caption);
}

// A hurried signature: one pen stroke wandering along the line.
void DrawSignature(cv::Mat& page, cv::Point start, int length)
{
    std::vector<cv::Point> stroke;
    // 401 points trace the stroke from t = 0 to 1. A fast sideways wobble of 38 pixels rides along
    // it, and a vertical swing fades as exp(-1.6 t).
    for (int i = 0; i <= 400; ++i) {
        const double t = i / 400.0;
        const double x = start.x + length * t + 38 * std::sin(t * 31.0);
        const double y = start.y - 46 * std::sin(t * 17.0) * std::exp(-1.6 * t) - 22 * std::cos(t * 31.0);
        // Coordinates are scaled by 16 to match the shift of 4 given to polylines, which keeps
        // sixteenth-pixel precision.
        stroke.emplace_back(cvRound(x * 16), cvRound(y * 16));
    }
    cv::polylines(page, stroke, false, kPenInk, 5, cv::LINE_AA, 4);
}

// A round red office stamp, inked unevenly as real stamps are.
void DrawSeal(TextPainter& text, cv::Mat& page, cv::Point2d centre, double radius)
{
    // The seal is drawn into its own single-channel mask, with a 4-pixel border on each side. For
    // radius 195 the mask is 398 pixels square, and local is its centre.
    const int side = static_cast<int>(std::ceil(radius * 2)) + 8;
    const cv::Point2d local(side / 2.0, side / 2.0);
    cv::Mat ink = cv::Mat::zeros(side, side, CV_8UC1);
    cv::circle(ink, cv::Point(cvRound(local.x * 16), cvRound(local.y * 16)), cvRound((radius - 7) * 16), 255, 13,
               cv::LINE_AA, 4);
    std::vector<cv::Point> star;
    for (int i = 0; i < 10; ++i) {
        // Ten vertices alternate between an outer radius of 0.30 r and an inner 0.38 of that.
        // Starting at the top (-pi/2) in steps of pi/5, they make a five-pointed star set 0.06 r
        // above centre.
        const double r = (i % 2 ? 0.38 : 1.0) * radius * 0.30;
        const double a = -CV_PI / 2 + i * CV_PI / 5;
        star.emplace_back(cvRound((local.x + r * std::cos(a)) * 16),
                          cvRound((local.y - radius * 0.06 + r * std::sin(a)) * 16));
    }
    cv::fillPoly(ink, std::vector<std::vector<cv::Point>>{star}, 255, cv::LINE_AA, 4);

    const InkStyle ringStyle = Style(static_cast<int>(radius * 0.27), cv::Scalar::all(255));
    const std::u32string ring = DecodeUtf8(kSealRing);
    const double span = CV_PI * 1.25;
    for (size_t i = 0; i < ring.size(); ++i) {
        // The characters share an arc of 225 degrees centred on the top. Each one sits at the
        // middle of its slot, on a baseline of radius 0.62 r, and is turned by its angle so it
        // faces outward.
        const double angle = -span / 2 + span * (i + 0.5) / ring.size();
        const double baseline = radius * 0.62;
        text.DrawTurned(ink, ring[i], {local.x + baseline * std::sin(angle), local.y - baseline * std::cos(angle)},
                        angle, ringStyle);
    }
    const InkStyle centreStyle = Style(static_cast<int>(radius * 0.19), cv::Scalar::all(255));
    text.Draw(ink, kSealCentre,
              {cvRound(local.x) - text.Measure(kSealCentre, centreStyle) / 2, cvRound(local.y + radius * 0.58)},
              centreStyle);

    cv::RNG rng(0x5EA1u);
    cv::Mat pressure(9, 9, CV_32F);
    rng.fill(pressure, cv::RNG::UNIFORM, 0.45, 1.0);
    // A 9x9 grid of pressures in 0.45..1 is smoothed to the mask size and multiplied in float.
    // Converting back saturates any overshoot of the cubic resize.
    cv::resize(pressure, pressure, ink.size(), 0, 0, cv::INTER_CUBIC);
    cv::Mat inked;
    ink.convertTo(inked, CV_32F);
    cv::multiply(inked, pressure, inked);
    inked.convertTo(ink, CV_8UC1);
    // The mask's top-left is placed so its centre lands on centre.
    BlendInk(page, ink, cv::Point(cvRound(centre.x - local.x), cvRound(centre.y - local.y)), kSealInk);
}

void DrawFields(TextPainter& text, cv::Mat& page)
{
    const InkStyle field = Style(kBodyEm, kBlackInk);
    int baseline = kFieldsTop;
    for (const char* line : kFields) {
        text.Draw(page, line, {kFieldsLeft, baseline}, field);
        baseline += kFieldLineHeight;
    }
    // kFields[4] is the signature label, the last field. The signature line starts 30 pixels after
    // its text and runs to the right margin.
    const int signatureLeft = kFieldsLeft + text.Measure(kFields[4], field) + 30;
    // After the loop, baseline is one line past the last field, so subtracting a line height finds
    // the signature baseline. The rule sits 12 pixels below it.
    const int lineY = baseline - kFieldLineHeight + 12;
    cv::rectangle(page, cv::Rect(signatureLeft, lineY, kWidth - kMargin - signatureLeft, 3), kGreyInk, cv::FILLED);
    DrawSignature(page, {signatureLeft + 40, lineY - 30}, 420);
    // The seal overlaps the signature line from below, near the right margin.
    DrawSeal(text, page, {kWidth - kMargin - 250.0, lineY + 150.0}, 195.0);
}

void DrawFooter(TextPainter& text, cv::Mat& page)
{
    const InkStyle small = Style(kSmallEm, kGreyInk);
    DrawRule(page, kFooterRuleY, 3);
    text.Draw(page, kFooterLeft, {kMargin, kFooterBaseline}, small);
    text.Draw(page, kFooterRight, {kWidth - kMargin - text.Measure(kFooterRight, small), kFooterBaseline}, small);
}

}  // namespace

cv::Mat DrawPage()
{
    cv::Mat page = BlankPaper();
    TextPainter text;
    DrawHeaderAndTitles(text, page);
    // The English body returns where its block ends, and the Chinese body starts there.
    const int chineseTop = DrawParagraphs(text, page, kEnglishBody, std::size(kEnglishBody), kEnglishBodyTop);
    DrawParagraphs(text, page, kChineseBody, std::size(kChineseBody), chineseTop);
    // Drawn at a fixed height, whatever the length of the text above.
    DrawRule(page, kCodesRuleY, 3);
    DrawCodes(text, page);
    DrawFields(text, page);
    DrawFooter(text, page);
    return page;
}

}  // namespace velm::sim
