// Things that lie about on a desk, and the hand that holds a page down.
#include "PrintPainter.h"
#include "SceneParts.h"

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <vector>

namespace velm::deskphotos {
namespace {

// Alpha starts at zero, so none of the colour shows until a shape is drawn into alpha.
Picture Blank(cv::Size size, const cv::Scalar& colour)
{
    return {cv::Mat(size, CV_8UC3, colour), cv::Mat::zeros(size, CV_8U)};
}

// Converts millimetres to pixels at ppm pixels per millimetre, never below 2: 9.5 mm at 0.1 ppm
// rounds to 1 and becomes 2.
int Px(double mm, double ppm)
{
    return std::max(2, static_cast<int>(std::lround(mm * ppm)));
}

// The first value, 0.25 to 0.5, does not depend on height; the second value and the offset grow
// with it. The offset points any way and is 0.3 to 0.8 of the height in pixels, so it reaches up
// to 64 pixels for a 40 mm mug at 2 ppm.
ShadowStyle Raised(cv::RNG& rng, double ppm, double heightMm)
{
    const double angle = rng.uniform(0.0, 2 * CV_PI), reach = heightMm * rng.uniform(0.3, 0.8) * ppm;
    return {rng.uniform(0.25, 0.5),
            heightMm * rng.uniform(0.3, 0.7) * ppm,
            {reach * std::cos(angle), reach * std::sin(angle)}};
}

void Capsule(Picture& p, cv::Point2f a, cv::Point2f b, float radius, const cv::Scalar& colour)
{
    // The same stroke goes into colour and alpha, so the shape is painted and made opaque
    // together; the width is at least one pixel.
    const int width = std::max(1, static_cast<int>(std::lround(2 * radius)));
    cv::line(p.bgr, a, b, colour, width, cv::LINE_AA);
    cv::line(p.alpha, a, b, cv::Scalar(255), width, cv::LINE_AA);
}

cv::Scalar RandomColour(cv::RNG& rng, int low, int high)
{
    // Each channel is drawn on its own, from low up to but not including high.
    return cv::Scalar(rng.uniform(low, high), rng.uniform(low, high), rng.uniform(low, high));
}

DeskThing Coin(cv::RNG& rng, double ppm)
{
    // A 2-pixel margin surrounds the disc on every side.
    const int r = Px(rng.uniform(9.0, 14.0), ppm);
    Picture p = Blank({2 * r + 4, 2 * r + 4}, rng.uniform(0, 2) ? cv::Scalar(175, 180, 185) : cv::Scalar(80, 150, 195));
    const cv::Point c(r + 2, r + 2);
    cv::circle(p.alpha, c, r, cv::Scalar(255), cv::FILLED, cv::LINE_AA);
    // The canvas is one flat colour, so its mean is that colour. The ring is 80 percent of it,
    // drawn at 85 percent of the radius.
    cv::circle(p.bgr, c, r * 85 / 100, cv::mean(p.bgr) * 0.8, std::max(1, r / 20), cv::LINE_AA);
    return {p, Raised(rng, ppm, 2), "coin"};
}

DeskThing Phone(cv::RNG& rng, double ppm)
{
    const cv::Size size(Px(72, ppm), Px(148, ppm));
    Picture p = Blank(size, cv::Scalar::all(rng.uniform(15, 40)));
    const int r = Px(8, ppm);
    // Two overlapping rectangles plus four corner discs of radius 8 mm make a rounded rectangle in
    // alpha.
    cv::rectangle(p.alpha, cv::Rect(r, 0, size.width - 2 * r, size.height), cv::Scalar(255), cv::FILLED);
    cv::rectangle(p.alpha, cv::Rect(0, r, size.width, size.height - 2 * r), cv::Scalar(255), cv::FILLED);
    for (const cv::Point c : {cv::Point(r, r), cv::Point(size.width - r, r), cv::Point(r, size.height - r),
                              cv::Point(size.width - r, size.height - r)})
        cv::circle(p.alpha, c, r, cv::Scalar(255), cv::FILLED, cv::LINE_AA);
    // The screen is inset 4 mm at the sides and 10 mm at the ends, in one of two colours.
    cv::rectangle(p.bgr, cv::Rect(Px(4, ppm), Px(10, ppm), size.width - Px(8, ppm), size.height - Px(20, ppm)),
                  rng.uniform(0, 2) ? cv::Scalar(60, 40, 30) : cv::Scalar(180, 140, 110), cv::FILLED);
    return {p, Raised(rng, ppm, 8), "phone"};
}

DeskThing StickyNote(cv::RNG& rng, double ppm)
{
    static const cv::Scalar colours[] = {{90, 225, 240}, {180, 150, 245}, {140, 235, 160}, {240, 200, 120}};
    const int side = Px(76, ppm);
    Picture p = Blank({side, side}, colours[rng.uniform(0, 4)]);
    // The note is a square, fully opaque.
    p.alpha.setTo(255);
    // One line of text sits a third of the way down and spans three quarters of the side.
    PrintPainter(p.bgr, rng).TextLine({side / 8, side / 3}, side * 3 / 4, side / 10.0, {120, 60, 20});
    return {p, Raised(rng, ppm, 1), "sticky note"};
}

DeskThing Mug(cv::RNG& rng, double ppm)
{
    const int r = Px(rng.uniform(40.0, 46.0), ppm);
    const cv::Scalar glaze = RandomColour(rng, 40, 240);
    // The canvas is 30 mm wider than the disc to hold the handle on the right.
    Picture p = Blank({2 * r + Px(30, ppm), 2 * r + 4}, glaze);
    const cv::Point c(r + 2, r + 2);
    cv::circle(p.alpha, c, r, cv::Scalar(255), cv::FILLED, cv::LINE_AA);
    // The handle starts 2 pixels inside the rim and is centred on the disc's middle row.
    cv::rectangle(p.alpha, cv::Rect(c.x + r - 2, c.y - Px(8, ppm), Px(28, ppm), Px(16, ppm)), cv::Scalar(255),
                  cv::FILLED);
    // The inner disc, at 85 percent of the radius, is either dark or light.
    cv::circle(p.bgr, c, r * 85 / 100, rng.uniform(0, 2) ? cv::Scalar(20, 40, 60) : cv::Scalar(230, 235, 235),
               cv::FILLED, cv::LINE_AA);
    return {p, Raised(rng, ppm, 40), "mug"};
}

DeskThing Book(cv::RNG& rng, double ppm)
{
    const cv::Size size(Px(rng.uniform(130.0, 200.0), ppm), Px(rng.uniform(190.0, 260.0), ppm));
    Picture p = Blank(size, RandomColour(rng, 20, 190));
    p.alpha.setTo(255);
    // A coloured band sits a fifth of the way down and is an eighth of the height tall; the title
    // line is near white.
    cv::rectangle(p.bgr, cv::Rect(0, size.height / 5, size.width, size.height / 8), RandomColour(rng, 30, 230),
                  cv::FILLED);
    PrintPainter(p.bgr, rng)
        .TextLine({size.width / 10, size.height / 8}, size.width * 8 / 10, size.height / 25.0, cv::Scalar::all(235));
    return {p, Raised(rng, ppm, 25), "book"};
}

DeskThing Keyboard(cv::RNG& rng, double ppm)
{
    const cv::Size size(Px(440, ppm), Px(135, ppm));
    const int body = rng.uniform(20, 60);
    Picture p = Blank(size, cv::Scalar::all(body));
    p.alpha.setTo(255);
    const int key = Px(19, ppm);
    // Keys sit on a 19 mm pitch starting half a key in, for as long as a whole key still fits: at
    // 1 ppm that gives 22 columns and 6 rows. Each key is inset 2 pixels and is 25 levels brighter
    // than the body.
    for (int y = key / 2; y + key < size.height; y += key)
        for (int x = key / 2; x + key < size.width; x += key)
            cv::rectangle(p.bgr, cv::Rect(x + 2, y + 2, key - 4, key - 4), cv::Scalar::all(body + 25), cv::FILLED);
    return {p, Raised(rng, ppm, 20), "keyboard"};
}

}  // namespace

DeskThing DrawPen(cv::RNG& rng, double ppm)
{
    const float length = static_cast<float>(rng.uniform(120.0, 160.0) * ppm);
    const float radius = static_cast<float>(rng.uniform(3.5, 6.0) * ppm);
    const cv::Scalar body = RandomColour(rng, 10, 200);
    // The canvas leaves 2 radii around the body on every side, so the rounded ends fit.
    Picture p = Blank({static_cast<int>(length + 4 * radius), static_cast<int>(4 * radius)}, body);
    const cv::Point2f a(2 * radius, 2 * radius), b(length + 2 * radius, 2 * radius);
    Capsule(p, a, b, radius, body);
    // A lighter stripe runs a third of a radius above the axis.
    cv::line(p.bgr, a + cv::Point2f(0, -radius / 3), b + cv::Point2f(0, -radius / 3), body * 0.6 + cv::Scalar::all(100),
             std::max(1, static_cast<int>(radius / 3)), cv::LINE_AA);
    // The first fifth of the pen is redrawn 5 percent thicker in another colour.
    Capsule(p, a, a + cv::Point2f(length / 5, 0), radius * 1.05f, RandomColour(rng, 10, 230));
    return {p, Raised(rng, ppm, 10), "pen"};
}

DeskThing DrawHand(cv::RNG& rng, double ppm)
{
    static const cv::Scalar skins[] = {{150, 178, 225}, {120, 150, 205}, {85, 115, 165}, {55, 75, 115}};
    const cv::Scalar skin = skins[rng.uniform(0, 4)];
    const float mm = static_cast<float>(ppm);
    // The canvas is 200 by 130 mm, with the palm's centre at 150, 65 mm.
    Picture p = Blank({static_cast<int>(200 * mm), static_cast<int>(130 * mm)}, skin);
    const cv::Point2f palm(150 * mm, 65 * mm);
    cv::ellipse(p.alpha, palm, cv::Size(static_cast<int>(50 * mm), static_cast<int>(45 * mm)), 0, 0, 360,
                cv::Scalar(255), cv::FILLED, cv::LINE_AA);
    const float spread = static_cast<float>(rng.uniform(0.05, 0.25));
    // Four fingers start 35 mm left of the palm's centre, 19 mm apart, and point left, fanned by
    // spread: finger 0 points at pi minus 1.5 spread. The outer two are 0.85 times as long.
    for (int f = 0; f < 4; ++f) {
        const float angle = CV_PI + (f - 1.5f) * spread;
        const cv::Point2f base = palm + cv::Point2f(-35 * mm, (f - 1.5f) * 19 * mm);
        const float length = static_cast<float>(rng.uniform(60.0, 80.0)) * mm * (f == 0 || f == 3 ? 0.85f : 1.0f);
        Capsule(p, base, base + cv::Point2f(std::cos(angle), std::sin(angle)) * length, 8.5f * mm, skin);
    }
    // The thumb runs down and to the left from the palm's lower edge.
    Capsule(p, palm + cv::Point2f(-10 * mm, 40 * mm), palm + cv::Point2f(-55 * mm, 60 * mm), 10 * mm, skin);
    // Roundness: darker towards the outline.
    cv::Mat edge;
    // Alpha is shrunk to a quarter, blurred and scaled back. The 1.5 mm sigma therefore acts as
    // about 6 mm at full size, and the result falls from 255 inside towards 0 across the outline.
    cv::resize(p.alpha, edge, cv::Size(), 0.25, 0.25, cv::INTER_AREA);
    cv::GaussianBlur(edge, edge, cv::Size(), 1.5 * mm);
    cv::resize(edge, edge, p.alpha.size(), 0, 0, cv::INTER_LINEAR);
    // Brightness goes from 1.0 deep inside down to 0.7 where the smoothed alpha is zero.
    for (int y = 0; y < p.bgr.rows; ++y) {
        auto* row = p.bgr.ptr<cv::Vec3b>(y);
        const auto* e = edge.ptr<uint8_t>(y);
        for (int x = 0; x < p.bgr.cols; ++x)
            row[x] *= 0.7 + 0.3 * e[x] / 255.0;
    }
    // Unlike Raised, the hand's offset always points down the canvas, by 5 to 15 mm, with up to 15
    // mm either way across.
    return {p,
            {rng.uniform(0.25, 0.45),
             rng.uniform(5.0, 12.0) * ppm,
             {rng.uniform(-15.0, 15.0) * ppm, rng.uniform(5.0, 15.0) * ppm}},
            "hand"};
}

DeskThing DrawClutter(cv::RNG& rng, double ppm)
{
    // There are twenty equal cases: the pen takes 25 percent; the coin, sticky note and keyboard
    // take 15 percent each; the phone, mug and book take 10 percent each.
    switch (rng.uniform(0, 20)) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
        return DrawPen(rng, ppm);
    case 5:
    case 6:
    case 7:
        return Coin(rng, ppm);
    case 8:
    case 9:
        return Phone(rng, ppm);
    case 10:
    case 11:
    case 12:
        return StickyNote(rng, ppm);
    case 13:
    case 14:
        return Mug(rng, ppm);
    case 15:
    case 16:
        return Book(rng, ppm);
    default:
        return Keyboard(rng, ppm);
    }
}

}  // namespace velm::deskphotos
