/*
 * Paints made-up print onto a canvas it holds by reference, taking every random choice from an RNG
 * also held by reference, so a PrintPainter must not outlive either. Words makes nonsense words
 * from syllables and TextLine lays them along a baseline. Paragraph and Table are both built from
 * TextLine. Photo, Signature and Stamp draw shapes, while QrCode and Barcode encode text with
 * ZXing and pass the module grid to DrawModules. BlankPaper makes the paper the print goes on.
 */
#include "PrintPainter.h"

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

namespace velm::deskphotos {
namespace {

// FONT_HERSHEY_PLAIN draws smaller at a given scale, which is why TextLine divides by 12 for it
// instead of 22.
constexpr int kFonts[] = {cv::FONT_HERSHEY_SIMPLEX, cv::FONT_HERSHEY_DUPLEX, cv::FONT_HERSHEY_COMPLEX,
                          cv::FONT_HERSHEY_TRIPLEX, cv::FONT_HERSHEY_PLAIN};

// Each module's two edges are rounded, not its width, so neighbours meet without gaps or overlap:
// 21 modules over 100 pixels give sx near 4.76, so module 1 covers pixels 5 to 9 and module 2
// starts at 10.
void DrawModules(cv::Mat& canvas, const ZXing::BitMatrix& bits, const cv::Rect& box)
{
    const double sx = static_cast<double>(box.width) / bits.width(),
                 sy = static_cast<double>(box.height) / bits.height();
    for (int y = 0; y < bits.height(); ++y)
        for (int x = 0; x < bits.width(); ++x)
            if (bits.get(x, y)) {
                const cv::Point a(box.x + static_cast<int>(std::lround(x * sx)),
                                  box.y + static_cast<int>(std::lround(y * sy)));
                const cv::Point b(box.x + static_cast<int>(std::lround((x + 1) * sx)),
                                  box.y + static_cast<int>(std::lround((y + 1) * sy)));
                cv::rectangle(canvas, cv::Rect(a, b), cv::Scalar::all(25), cv::FILLED);
            }
}

}  // namespace

// Noise of sigma blotches, one sample per 80 pixels on a grid of at least 2 by 2, is upscaled
// cubically into smooth blotches. It is added alike to all three channels, so it shifts brightness
// but not hue, and convertTo saturates at 0 and 255.
cv::Mat BlankPaper(cv::RNG& rng, cv::Size size, const cv::Scalar& colour, double blotches)
{
    cv::Mat field(std::max(2, size.height / 80), std::max(2, size.width / 80), CV_32F);
    rng.fill(field, cv::RNG::NORMAL, 0, blotches);
    cv::resize(field, field, size, 0, 0, cv::INTER_CUBIC);
    cv::Mat three, paper;
    cv::merge(std::vector<cv::Mat>(3, field), three);
    three += colour;
    three.convertTo(paper, CV_8UC3);
    return paper;
}

// Each word has one to three syllables, with single spaces between words and a capital first
// letter one time in three; digit syllables stay as they are.
std::string PrintPainter::Words(int count)
{
    static const char* syllables[] = {"ka", "ro", "ment", "di",  "sa", "ver", "lo", "tion", "pre", "an", "ex", "qu",
                                      "al", "ti", "con",  "ber", "mi", "nor", "st", "ul",   "ge",  "4",  "20"};
    std::string text;
    for (int w = 0; w < count; ++w) {
        if (w > 0)
            text += ' ';
        const int length = rng_.uniform(1, 4);
        for (int s = 0; s < length; ++s)
            text += syllables[rng_.uniform(0, static_cast<int>(std::size(syllables)))];
    }
    if (!text.empty() && rng_.uniform(0, 3) == 0)
        text[0] = static_cast<char>(std::toupper(text[0]));
    return text;
}

// origin is the left end of the baseline. Scale is height/22, or height/12 for the plain font, and
// thickness is about height/12. Words follow with gaps of half a height until the next would pass
// origin.x + width, which ends the line, so a width narrower than the first word prints nothing.
void PrintPainter::TextLine(cv::Point origin, int width, double height, const cv::Scalar& ink, int font)
{
    if (font < 0)
        font = kFonts[rng_.uniform(0, static_cast<int>(std::size(kFonts)))];
    const double scale = height / (font == cv::FONT_HERSHEY_PLAIN ? 12.0 : 22.0);
    const int thickness = std::max(1, static_cast<int>(std::lround(height / 12)));
    int x = origin.x;
    while (true) {
        const std::string word = Words(1);
        int base = 0;
        const cv::Size size = cv::getTextSize(word, font, scale, thickness, &base);
        if (x + size.width > origin.x + width)
            break;
        cv::putText(canvas_, word, {x, origin.y}, font, scale, ink, thickness, cv::LINE_AA);
        x += size.width + static_cast<int>(height * 0.5);
    }
}

// Line step is 1.5 to 2 heights. The last line comes at the box bottom or by a one-in-eight
// chance, and is 30 to 89% wide. The return is the last baseline's offset plus one step, so it can
// exceed box.height: a box 100 high with text 20 and step 35 gives baselines 20, 55 and 90 below
// the top and returns 125.
int PrintPainter::Paragraph(const cv::Rect& box, double height, const cv::Scalar& ink)
{
    const int font = kFonts[rng_.uniform(0, static_cast<int>(std::size(kFonts)))];
    const int step = static_cast<int>(std::lround(height * rng_.uniform(1.5, 2.0)));
    int y = box.y + static_cast<int>(height);
    for (; y < box.y + box.height; y += step) {
        const bool last = y + step >= box.y + box.height || rng_.uniform(0, 8) == 0;
        TextLine({box.x, y}, last ? box.width * rng_.uniform(30, 90) / 100 : box.width, height, ink, font);
        if (last)
            break;
    }
    return y - box.y + step;
}

// There are at least two rows, one per 2.2 text heights, and two to five columns; integer division
// puts the last rules on the box's far edges. Cell text is 0.8 text heights tall and indented half
// a height.
void PrintPainter::Table(const cv::Rect& box, double textHeight)
{
    const int rows = std::max(2, static_cast<int>(box.height / (textHeight * 2.2)));
    const int columns = rng_.uniform(2, 6);
    const cv::Scalar rule = cv::Scalar::all(rng_.uniform(40, 150));
    const int thick = std::max(1, static_cast<int>(textHeight / 10));
    for (int r = 0; r <= rows; ++r) {
        const int y = box.y + box.height * r / rows;
        cv::line(canvas_, {box.x, y}, {box.x + box.width, y}, rule, thick, cv::LINE_AA);
    }
    for (int c = 0; c <= columns; ++c) {
        const int x = box.x + box.width * c / columns;
        cv::line(canvas_, {x, box.y}, {x, box.y + box.height}, rule, thick, cv::LINE_AA);
    }
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            TextLine({box.x + box.width * c / columns + static_cast<int>(textHeight / 2),
                      box.y + box.height * r / rows + static_cast<int>(textHeight * 1.5)},
                     box.width / columns - static_cast<int>(textHeight), textHeight * 0.8, cv::Scalar::all(30));
}

// Smooth colours come from a 3 by 3 random grid upscaled cubically, then two to six ellipses and a
// blur of sigma width/150, at least 1.
void PrintPainter::Photo(const cv::Rect& box)
{
    cv::Mat field(3, 3, CV_8UC3);
    rng_.fill(field, cv::RNG::UNIFORM, 20, 235);
    cv::Mat photo;
    cv::resize(field, photo, box.size(), 0, 0, cv::INTER_CUBIC);
    for (int i = rng_.uniform(2, 7); i > 0; --i) {
        const cv::Point at(rng_.uniform(0, box.width), rng_.uniform(0, box.height));
        const cv::Scalar colour(rng_.uniform(0, 255), rng_.uniform(0, 255), rng_.uniform(0, 255));
        cv::ellipse(photo, at, cv::Size(rng_.uniform(5, box.width / 3 + 6), rng_.uniform(5, box.height / 3 + 6)),
                    rng_.uniform(0, 180), 0, 360, colour, cv::FILLED, cv::LINE_AA);
    }
    cv::GaussianBlur(photo, photo, cv::Size(), std::max(1.0, box.width / 150.0));
    // Only the part of box inside the canvas is copied, so a box running off the canvas is
    // clipped.
    const cv::Rect inside = box & cv::Rect(0, 0, canvas_.cols, canvas_.rows);
    photo(cv::Rect(inside.tl() - box.tl(), inside.size())).copyTo(canvas_(inside));
}

// The frequencies are drawn again for each of the 41 points, so the stroke zigzags irregularly
// instead of tracing one wave.
void PrintPainter::Signature(const cv::Rect& box, const cv::Scalar& ink)
{
    std::vector<cv::Point> stroke;
    for (int i = 0; i <= 40; ++i) {
        const double t = i / 40.0;
        stroke.emplace_back(box.x + static_cast<int>(t * box.width),
                            box.y + box.height / 2 +
                                static_cast<int>(box.height * 0.4 * std::sin(t * rng_.uniform(8.0, 20.0)) *
                                                 std::cos(t * rng_.uniform(2.0, 5.0))));
    }
    cv::polylines(canvas_, stroke, false, ink, std::max(1, box.height / 25), cv::LINE_AA);
}

void PrintPainter::Stamp(const cv::Point& centre, int radius)
{
    const cv::Scalar red(60, 50, rng_.uniform(170, 220));
    cv::circle(canvas_, centre, radius, red, std::max(2, radius / 12), cv::LINE_AA);
    cv::circle(canvas_, centre, radius * 3 / 4, red, std::max(1, radius / 25), cv::LINE_AA);
    // Subtracting (radius/2, -radius/8) starts the text half a radius left of centre, with its
    // baseline radius/8 below it.
    cv::putText(canvas_, "PAID", centre - cv::Point(radius / 2, -radius / 8), cv::FONT_HERSHEY_DUPLEX, radius / 45.0,
                red, std::max(1, radius / 20), cv::LINE_AA);
}

void PrintPainter::QrCode(const std::string& text, const cv::Point& topLeft, int side)
{
    const ZXing::BitMatrix bits =
        ZXing::MultiFormatWriter(ZXing::BarcodeFormat::QRCode).setMargin(0).encode(text, 0, 0);
    DrawModules(canvas_, bits, cv::Rect(topLeft, cv::Size(side, side)));
}

void PrintPainter::Barcode(const std::string& text, const cv::Rect& box)
{
    const ZXing::BitMatrix bits =
        ZXing::MultiFormatWriter(ZXing::BarcodeFormat::Code128).setMargin(0).encode(text, 0, 1);
    DrawModules(canvas_, bits, box);
}

}  // namespace velm::deskphotos
