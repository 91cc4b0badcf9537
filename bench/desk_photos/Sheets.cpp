// Documents drawn flat: pages, receipts, cards, loose papers.
#include "PrintPainter.h"
#include "SceneParts.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

namespace velm::deskphotos {
namespace {

// A blank sheet of widthMm x heightMm with a margin around it for edges
// that bow outwards; alpha is set by the caller.
Sheet BlankSheet(cv::RNG& rng, cv::Size2d mm, double ppm, const cv::Scalar& paper, cv::Rect& area)
{
    // Corners sit half a pixel outside the area's outer pixel centres, on its boundary. A4 at 4
    // pixels a millimetre gives 840 by 1188 with pad lround(35.64) + 2 = 38, a 916 by 1264 picture
    // and corners from (37.5, 37.5) to (877.5, 1225.5).
    const int w = static_cast<int>(std::lround(mm.width * ppm)), h = static_cast<int>(std::lround(mm.height * ppm));
    const int pad = static_cast<int>(std::lround(0.03 * std::max(w, h))) + 2;
    Sheet sheet;
    sheet.picture.bgr = BlankPaper(rng, cv::Size(w + 2 * pad, h + 2 * pad), paper, 1.5);
    sheet.picture.alpha = cv::Mat::zeros(sheet.picture.bgr.size(), CV_8U);
    area = cv::Rect(pad, pad, w, h);
    const float l = pad - 0.5f, t = pad - 0.5f, r = pad + w - 0.5f, b = pad + h - 0.5f;
    sheet.corners = {cv::Point2f(l, t), cv::Point2f(r, t), cv::Point2f(r, b), cv::Point2f(l, b)};
    return sheet;
}

// Near-white paper takes a tint that raises blue and lowers red by half as much, blue and red each
// capped at 255: level 248 with tint 5 gives (253, 248, 245.5). lightPaper narrows the level to
// the brightest range.
cv::Scalar PaperColour(cv::RNG& rng, const PageLook& look)
{
    if (!look.nearWhite) {
        static const cv::Scalar pale[] = {{190, 235, 245}, {220, 210, 250}, {245, 225, 200}, {210, 240, 215}};
        return pale[rng.uniform(0, 4)];
    }
    const double level = look.lightPaper ? rng.uniform(238.0, 252.0) : rng.uniform(222.0, 250.0);
    const double tint = rng.uniform(-6.0, 6.0);
    return cv::Scalar(std::min(255.0, level + tint), level, std::min(255.0, level - tint / 2));
}

// Dark blue (in BGR) one time in six, else a grey of 10 to 59.
cv::Scalar Ink(cv::RNG& rng)
{
    return rng.uniform(0, 6) == 0 ? cv::Scalar(120, 40, 20) : cv::Scalar::all(rng.uniform(10, 60));
}

// Top band printed to the page's edges, with a title on it; returns its height.
int EdgeBand(cv::Mat page, cv::RNG& rng, double textHeight)
{
    static const cv::Scalar colours[] = {{120, 60, 20}, {30, 30, 30}, {40, 40, 170}, {60, 120, 40}, {90, 90, 90}};
    // A full-width band from the top row, 5 to 14% of the page high, with a near-white title two
    // text heights tall on a baseline at two thirds of the band.
    const int height = static_cast<int>(page.rows * rng.uniform(0.05, 0.14));
    cv::rectangle(page, cv::Rect(0, 0, page.cols, height), colours[rng.uniform(0, 5)], cv::FILLED);
    PrintPainter(page, rng).TextLine({page.cols / 10, height * 2 / 3}, page.cols / 2, textHeight * 2,
                                     cv::Scalar::all(245));
    return height;
}

// One block of the page's body at top, no higher than room; returns its height.
int BodyBlock(PrintPainter& print, cv::RNG& rng, cv::Rect room, double text, bool codes, Sheet& sheet)
{
    // 0 a table, 1 a picture, else a paragraph.
    const int kind = rng.uniform(0, 5);
    // kind is drawn before this test, so a codes block uses up that draw too. The QR square is 22%
    // of the room's width, capped by its height. The barcode, half the room wide, sits a tenth of
    // the width to its right, and both texts are kept in sheet.
    if (codes) {
        const int side = std::min(room.height, static_cast<int>(room.width * 0.22));
        sheet.qrText = "VELM-DESK-" + std::to_string(rng.uniform(100000, 999999));
        sheet.barcodeText = "D" + std::to_string(rng.uniform(10000000, 99999999));
        print.QrCode(sheet.qrText, room.tl(), side);
        print.Barcode(sheet.barcodeText,
                      cv::Rect(room.x + side + room.width / 10, room.y, room.width / 2, side * 2 / 3));
        return side + static_cast<int>(text * 2);
    }
    // A table or a picture comes one time in five each, else a paragraph, each at most the room's
    // height. Paragraph reports its own height, which can exceed the one given.
    const int height = std::min(room.height, static_cast<int>(room.width * rng.uniform(0.12, 0.35)));
    if (kind == 0) {
        print.Table(cv::Rect(room.x, room.y, room.width, height), text);
        return height + static_cast<int>(text * 2);
    }
    if (kind == 1) {
        const int width = static_cast<int>(room.width * rng.uniform(0.3, 1.0));
        print.Photo(cv::Rect(room.x + rng.uniform(0, room.width - width + 1), room.y, width, height));
        return height + static_cast<int>(text * 2);
    }
    return print.Paragraph(cv::Rect(room.x, room.y, room.width, height), text, Ink(rng));
}

void PageBody(cv::Mat page, cv::RNG& rng, const PageLook& look, double ppm, Sheet& sheet)
{
    PrintPainter print(page, rng);
    const double text = rng.uniform(1.8, 3.2) * ppm;
    const int side = static_cast<int>(page.cols * rng.uniform(0.06, 0.13));
    int top = static_cast<int>(page.rows * rng.uniform(0.04, 0.1));
    if (look.printToEdge)
        top = EdgeBand(page, rng, text) + static_cast<int>(text * 2);
    if (look.innerFrame) {
        const int inset = static_cast<int>(rng.uniform(4.0, 10.0) * ppm);
        cv::rectangle(page, cv::Rect(inset, inset, page.cols - 2 * inset, page.rows - 2 * inset), cv::Scalar::all(40),
                      std::max(1, static_cast<int>(rng.uniform(0.4, 1.5) * ppm)), cv::LINE_AA);
    }
    // A heading twice the text height spans half the page width, and the body starts four text
    // heights lower.
    print.TextLine({side, top + static_cast<int>(text * 2)}, page.cols / 2, text * 2, Ink(rng));
    top += static_cast<int>(text * 4);
    const int bottom = page.rows - static_cast<int>(page.rows * rng.uniform(0.05, 0.12));
    // The codes come first or second, where there is room for them.
    const int codesAt = look.codes ? rng.uniform(0, 2) : -1;
    // Blocks continue while at least three text heights of room remain, each followed by one text
    // height of space. If room runs out before block codesAt, no codes are drawn and qrText stays
    // empty.
    for (int block = 0; top < bottom - text * 3; ++block) {
        const cv::Rect room(side, top, page.cols - 2 * side, bottom - top);
        top += BodyBlock(print, rng, room, text, block == codesAt, sheet) + static_cast<int>(text);
    }
    // One page in three is signed in blue ink above the bottom margin, and half of those also get
    // a stamp.
    if (rng.uniform(0, 3) == 0) {
        print.Signature(cv::Rect(page.cols * 6 / 10, bottom - page.rows / 12, page.cols / 4, page.rows / 20),
                        {140, 60, 20});
        if (rng.uniform(0, 2) == 0)
            print.Stamp({page.cols * 3 / 4, bottom - page.rows / 14}, page.cols / 12);
    }
}

// A polygon of the card outline with rounded corners of radius r.
std::vector<cv::Point> RoundedOutline(const cv::Rect2d& box, double r, int shift)
{
    // Arc centres run top-right, bottom-right, bottom-left, top-left. Each corner is a 13-point
    // quarter arc, clockwise on screen, from the side leading into it to the side leaving it: 52
    // points in all, scaled by 2^shift for fixed-point drawing.
    std::vector<cv::Point> outline;
    const cv::Point2d centres[] = {{box.x + box.width - r, box.y + r},
                                   {box.x + box.width - r, box.y + box.height - r},
                                   {box.x + r, box.y + box.height - r},
                                   {box.x + r, box.y + r}};
    const double scale = 1 << shift;
    for (int corner = 0; corner < 4; ++corner)
        for (int step = 0; step <= 12; ++step) {
            const double a = (corner - 1 + step / 12.0) * CV_PI / 2;
            outline.emplace_back(static_cast<int>(std::lround((centres[corner].x + r * std::cos(a)) * scale)),
                                 static_cast<int>(std::lround((centres[corner].y + r * std::sin(a)) * scale)));
        }
    return outline;
}

void CardAlpha(Sheet& sheet, const cv::Rect& area, double radius)
{
    // Shifting the box by half a pixel makes its straight edges pass through the true corners set
    // by BlankSheet. A zero radius is raised to 0.01, which still gives square corners after
    // rounding.
    const cv::Rect2d box(area.x - 0.5, area.y - 0.5, area.width, area.height);
    const std::vector<std::vector<cv::Point>> outline = {RoundedOutline(box, std::max(radius, 0.01), 4)};
    cv::fillPoly(sheet.picture.alpha, outline, cv::Scalar(255), cv::LINE_AA, 4);
}

// A left-to-right blend of from into to: a two-pixel row stretched linearly to the width and
// repeated down.
cv::Mat Gradient(cv::Size size, const cv::Scalar& from, const cv::Scalar& to)
{
    cv::Mat two(1, 2, CV_8UC3);
    two.at<cv::Vec3b>(0, 0) = cv::Vec3b(from[0], from[1], from[2]);
    two.at<cv::Vec3b>(0, 1) = cv::Vec3b(to[0], to[1], to[2]);
    cv::Mat wide;
    cv::resize(two, wide, cv::Size(size.width, 1), 0, 0, cv::INTER_LINEAR);
    return cv::repeat(wide, size.height, 1);
}

void IdCardFace(cv::Mat card, cv::RNG& rng)
{
    static const cv::Scalar tones[] = {{235, 215, 190}, {200, 235, 225}, {215, 205, 240}, {225, 235, 240}};
    Gradient(card.size(), tones[rng.uniform(0, 4)], tones[rng.uniform(0, 4)]).copyTo(card);
    PrintPainter print(card, rng);
    const cv::Scalar wave(rng.uniform(150, 220), rng.uniform(150, 220), rng.uniform(150, 220));
    // Eight wavy lines run across the face, starting at 20% of the height and stepping down 8%
    // each.
    for (int line = 0; line < 8; ++line) {
        std::vector<cv::Point> curve;
        for (int x = 0; x <= card.cols; x += 4)
            curve.emplace_back(
                x, static_cast<int>(card.rows * (0.2 + 0.08 * line) + card.rows * 0.05 * std::sin(x * 0.03 + line)));
        cv::polylines(card, curve, false, wave, 1, cv::LINE_AA);
    }
    if (rng.uniform(0, 2) == 0)
        cv::rectangle(card, cv::Rect(0, 0, card.cols, card.rows / 6), cv::Scalar(rng.uniform(60, 160), 60, 40),
                      cv::FILLED);
    // A grey picture box on the left holds an oval, and four text lines sit to its right.
    const cv::Rect photo(card.cols / 20, card.rows / 4, card.cols * 3 / 10, card.rows * 6 / 10);
    cv::rectangle(card, photo, cv::Scalar(205, 200, 195), cv::FILLED);
    cv::ellipse(card, (photo.tl() + photo.br()) / 2, cv::Size(photo.width / 3, photo.height / 3), 0, 0, 360,
                cv::Scalar(130, 160, 205), cv::FILLED, cv::LINE_AA);
    for (int line = 0; line < 4; ++line)
        print.TextLine({card.cols * 4 / 10, card.rows * (35 + 14 * line) / 100}, card.cols / 2, card.rows / 16.0,
                       cv::Scalar::all(40));
}

void BankCardFace(cv::Mat card, cv::RNG& rng)
{
    static const cv::Scalar tones[] = {{90, 40, 20}, {25, 25, 25}, {40, 30, 150}, {60, 110, 40}, {70, 150, 190}};
    const cv::Scalar from = tones[rng.uniform(0, 5)];
    Gradient(card.size(), from, from * rng.uniform(0.5, 1.4)).copyTo(card);
    // A chip on the left, a long line of text with a shorter, smaller one below, and two
    // overlapping circles at the lower right.
    const cv::Rect chip(card.cols / 9, card.rows * 35 / 100, card.cols / 7, card.rows / 5);
    cv::rectangle(card, chip, cv::Scalar(80, 170, 210), cv::FILLED, cv::LINE_AA);
    cv::line(card, {chip.x, chip.y + chip.height / 2}, {chip.x + chip.width, chip.y + chip.height / 2}, {50, 120, 160},
             1);
    PrintPainter print(card, rng);
    print.TextLine({card.cols / 9, card.rows * 72 / 100}, card.cols * 8 / 10, card.rows / 11.0, cv::Scalar::all(215));
    print.TextLine({card.cols / 9, card.rows * 88 / 100}, card.cols / 2, card.rows / 18.0, cv::Scalar::all(200));
    cv::circle(card, {card.cols * 78 / 100, card.rows * 80 / 100}, card.rows / 9, {30, 30, 220}, cv::FILLED,
               cv::LINE_AA);
    cv::circle(card, {card.cols * 86 / 100, card.rows * 80 / 100}, card.rows / 9, {30, 160, 240}, cv::FILLED,
               cv::LINE_AA);
}

void BusinessCardFace(cv::Mat card, cv::RNG& rng)
{
    // A plain near-white face with a coloured square, one larger text line and three smaller ones.
    card.setTo(cv::Scalar::all(rng.uniform(225, 250)));
    PrintPainter print(card, rng);
    cv::rectangle(card, cv::Rect(card.cols / 12, card.rows / 8, card.rows / 4, card.rows / 4),
                  cv::Scalar(rng.uniform(30, 200), rng.uniform(30, 200), rng.uniform(30, 200)), cv::FILLED);
    print.TextLine({card.cols / 12, card.rows / 2}, card.cols * 7 / 10, card.rows / 10.0, cv::Scalar::all(30));
    for (int line = 0; line < 3; ++line)
        print.TextLine({card.cols / 12, card.rows * (66 + 10 * line) / 100}, card.cols / 2, card.rows / 18.0,
                       cv::Scalar::all(70));
}

// The card's cut edge, 0.76 mm of plastic, catches the light: a thin rim
// lighter than the face (a little darker now and then).
void CardRim(Sheet& sheet, cv::RNG& rng, double ppm)
{
    cv::Mat inner;
    const int width = std::max(1, static_cast<int>(std::lround(0.3 * ppm)));
    // The rim is every pixel with alpha above 0 that erosion by a disc of radius width (about 0.3
    // mm) leaves below 255, so the anti-aliased edge counts too. One card in five gets a darker
    // rim, and cv::add saturates.
    cv::erode(sheet.picture.alpha, inner, cv::getStructuringElement(cv::MORPH_ELLIPSE, {2 * width + 1, 2 * width + 1}));
    const cv::Mat rim = (sheet.picture.alpha > 0) & (inner < 255);
    const double lift = rng.uniform(0, 5) == 0 ? rng.uniform(-30.0, -10.0) : rng.uniform(15.0, 45.0);
    cv::add(sheet.picture.bgr, cv::Scalar::all(lift), sheet.picture.bgr, rim);
}

}  // namespace

Sheet DrawPage(cv::RNG& rng, PaperSize size, double ppm, const PageLook& look)
{
    // US Letter is 215.9 by 279.4 mm. The body is drawn only into a view of area, so print stays
    // within the true edges and the margin stays transparent.
    const cv::Size2d mm = size == PaperSize::A4 ? cv::Size2d(210, 297) : cv::Size2d(215.9, 279.4);
    cv::Rect area;
    Sheet sheet = BlankSheet(rng, mm, ppm, PaperColour(rng, look), area);
    sheet.picture.alpha(area).setTo(255);
    PageBody(sheet.picture.bgr(area), rng, look, ppm, sheet);
    return sheet;
}

Sheet DrawLoosePaper(cv::RNG& rng, double ppm)
{
    const double width = rng.uniform(148.0, 215.0);
    cv::Rect area;
    // The default PageLook gives near-white paper, 148 to 215 mm wide and 1.2 to 1.45 times as
    // tall, with one paragraph across the middle 80%.
    Sheet sheet = BlankSheet(rng, {width, width * rng.uniform(1.2, 1.45)}, ppm, PaperColour(rng, {}), area);
    sheet.picture.alpha(area).setTo(255);
    cv::Mat page = sheet.picture.bgr(area);
    PrintPainter(page, rng).Paragraph(cv::Rect(page.cols / 10, page.rows / 10, page.cols * 8 / 10, page.rows * 8 / 10),
                                      2.5 * ppm, Ink(rng));
    return sheet;
}

Sheet DrawCard(cv::RNG& rng, double ppm, bool lightOnly)
{
    // Type 0 is an ID card, 1 a bank card and 2 a business card. The split is half ID cards, 30%
    // bank cards and 20% business cards; with lightOnly it is ID and business cards evenly.
    const int type = lightOnly ? rng.uniform(0, 2) * 2 : rng.uniform(0, 10) < 5 ? 0 : rng.uniform(0, 5) < 3 ? 1 : 2;
    // ID and bank cards are 85.6 by 54 mm; business cards are 85 or 89 by 55 or 51 mm.
    const cv::Size2d mm = type == 2 ? cv::Size2d(rng.uniform(0, 2) ? 85.0 : 89.0, rng.uniform(0, 2) ? 55.0 : 51.0)
                                    : cv::Size2d(85.6, 54.0);
    cv::Rect area;
    Sheet sheet = BlankSheet(rng, mm, ppm, cv::Scalar::all(240), area);
    cv::Mat face = sheet.picture.bgr(area);
    if (type == 0)
        IdCardFace(face, rng);
    else if (type == 1)
        BankCardFace(face, rng);
    else
        BusinessCardFace(face, rng);
    // Colours of the face reach into the margin, as the outline cuts them.
    cv::copyMakeBorder(face.clone(), sheet.picture.bgr, area.y, sheet.picture.bgr.rows - area.br().y, area.x,
                       sheet.picture.bgr.cols - area.br().x, cv::BORDER_REPLICATE);
    // ID and bank cards round their corners at 3.18 mm. A business card is rounded at 1 mm one
    // time in three, else square.
    const double radius = type == 2 ? (rng.uniform(0, 3) == 0 ? 1.0 * ppm : 0.0) : 3.18 * ppm;
    CardAlpha(sheet, area, radius);
    // The rim is found from alpha, so it must follow CardAlpha.
    CardRim(sheet, rng, ppm);
    return sheet;
}

Sheet DrawReceipt(cv::RNG& rng, double ppm)
{
    // A receipt is 80 or 58 mm wide and 120 to 320 mm long, on paper with slightly less blue than
    // red. Lines come every 4 mm from 8 mm down to 10 mm before the end, and one in six is a rule
    // instead of text.
    const double width = rng.uniform(0, 2) ? 80.0 : 58.0, length = rng.uniform(120.0, 320.0);
    cv::Rect area;
    const double level = rng.uniform(232.0, 248.0);
    Sheet sheet = BlankSheet(rng, {width, length}, ppm, cv::Scalar(level - 4, level, level + 2), area);
    cv::Mat slip = sheet.picture.bgr(area);
    PrintPainter print(slip, rng);
    const double text = 2.2 * ppm, step = 4.0 * ppm;
    for (double y = 8 * ppm; y < slip.rows - 10 * ppm; y += step) {
        if (rng.uniform(0, 6) == 0)
            cv::line(slip, cv::Point(slip.cols / 12, static_cast<int>(y)),
                     cv::Point(slip.cols * 11 / 12, static_cast<int>(y)), cv::Scalar::all(70), 1, cv::LINE_8);
        else
            print.TextLine({slip.cols / 12, static_cast<int>(y)}, slip.cols * 10 / 12, text, cv::Scalar::all(50),
                           cv::FONT_HERSHEY_PLAIN);
    }
    // Torn ends: a zigzag about the true edge.
    const double amplitude = rng.uniform(0.5, 1.2) * ppm, period = rng.uniform(1.5, 3.0) * ppm;
    // The bottom end is always torn, the top one six times in ten.
    const bool tornTop = rng.uniform(0, 10) < 6;
    std::vector<cv::Point> outline;
    // 401 points cross the width, left to right for the top and back for the bottom, so the two
    // ends join into one closed outline with straight sides. The triangle wave 4|phase − 0.5| − 1
    // moves the edge by +amplitude at phase 0 and −amplitude at phase 0.5, repeating every period
    // pixels.
    const auto edge = [&](double y, bool torn, bool forward) {
        for (int i = 0; i <= 400; ++i) {
            const double x = area.x - 0.5 + area.width * (forward ? i : 400 - i) / 400.0;
            const double phase = std::fmod(x / period, 1.0);
            const double dy = torn ? amplitude * (4 * std::abs(phase - 0.5) - 1) : 0.0;
            outline.emplace_back(static_cast<int>(std::lround(x * 16)), static_cast<int>(std::lround((y + dy) * 16)));
        }
    };
    edge(area.y - 0.5, tornTop, true);
    edge(area.y + area.height - 0.5, true, false);
    // Outline coordinates are multiplied by 16, matching the shift of 4.
    cv::fillPoly(sheet.picture.alpha, std::vector<std::vector<cv::Point>>{outline}, cv::Scalar(255), cv::LINE_AA, 4);
    return sheet;
}

}  // namespace velm::deskphotos
