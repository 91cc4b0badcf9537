// Desk surfaces. Drawn at half the resolution they are seen at (a desk
// has no detail finer than that worth drawing) and scaled up.
#include "SceneParts.h"

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <vector>

namespace velm::deskphotos {
namespace {

// Smooth random field of zero mean: cells of cellPx pixels, cubic between.
cv::Mat Mottle(cv::RNG& rng, cv::Size size, double cellPx, double sigma)
{
    // Cells cover the size with two to spare and never fewer than two per axis; e.g. an 800 by 600
    // field with cellPx 60 gets 15 by 12 samples (13 + 2 and 10 + 2).
    const cv::Size cells(std::max(2, static_cast<int>(size.width / cellPx) + 2),
                         std::max(2, static_cast<int>(size.height / cellPx) + 2));
    cv::Mat field(cells, CV_32F);
    // Each sample is independent normal noise of standard deviation sigma; the cubic resize
    // smooths it into blobs about cellPx across, so the mean is zero only on average.
    rng.fill(field, cv::RNG::NORMAL, 0, sigma);
    cv::resize(field, field, size, 0, 0, cv::INTER_CUBIC);
    return field;
}

// Per-pixel grain: independent normal noise of standard deviation sigma with no smoothing, unlike
// Mottle.
cv::Mat FineNoise(cv::RNG& rng, cv::Size size, double sigma)
{
    cv::Mat field(size, CV_32F);
    rng.fill(field, cv::RNG::NORMAL, 0, sigma);
    return field;
}

// Each channel moves by its own normal offset of standard deviation amount and is clamped to the 0
// to 255 byte range.
cv::Vec3f Jitter(cv::RNG& rng, cv::Vec3f colour, double amount)
{
    for (int c = 0; c < 3; ++c)
        colour[c] = static_cast<float>(std::clamp(colour[c] + rng.gaussian(amount), 0.0, 255.0));
    return colour;
}

// Fills desk(x, y) = shade(x, y) for every pixel.
template <typename Shade>
void Paint(cv::Mat& desk, Shade shade)
{
    // desk must already be allocated as CV_32FC3; shade is called once per pixel in row order and
    // must return a cv::Vec3f.
    for (int y = 0; y < desk.rows; ++y) {
        auto* row = desk.ptr<cv::Vec3f>(y);
        for (int x = 0; x < desk.cols; ++x)
            row[x] = shade(x, y);
    }
}

void AddGrey(cv::Mat& desk, const cv::Mat& field)
{
    // The one-channel field is stacked three times so the same offset lands on every channel,
    // changing brightness without changing hue; field must match desk in size and be CV_32F.
    cv::Mat three;
    cv::merge(std::vector<cv::Mat>(3, field), three);
    desk += three;
}

// Unit direction at an angle: Along projects a pixel onto it and Across onto its perpendicular
// (-s, c), both measured in pixels from the origin.
struct Direction {
    float c, s;
    explicit Direction(double angle) : c(static_cast<float>(std::cos(angle))), s(static_cast<float>(std::sin(angle))) {}
    float Along(int x, int y) const { return x * c + y * s; }
    float Across(int x, int y) const { return -x * s + y * c; }
};

cv::Mat Wood(cv::RNG& rng, cv::Size size, double ppm, cv::Vec3f base, bool planks, bool faint)
{
    cv::Mat desk(size, CV_32FC3);
    // Rings run along the grain, so their spacing is measured Across it.
    const Direction grain(rng.uniform(0.0, CV_PI));
    // Rings are 2 to 7 mm apart; faint wood darkens them by 0.04 to 0.12, other wood by 0.12 to
    // 0.2.
    const float period = static_cast<float>(rng.uniform(2.0, 7.0) * ppm);
    const float depth = static_cast<float>((faint ? 0.04 : 0.12) + rng.uniform(0.0, 0.08));
    // Swirl shifts the across coordinate with a spread of 1.2 ring periods over 60 mm cells, so
    // rings wander instead of running straight.
    const cv::Mat swirl = Mottle(rng, size, 60 * ppm, 1.2 * period);
    // A fixed table of thin per-strip brightness offsets, looked up by position across the grain.
    std::vector<float> streaks(4096);
    for (float& s : streaks)
        s = static_cast<float>(rng.gaussian(faint ? 0.02 : 0.05));
    const float plank = static_cast<float>(rng.uniform(90.0, 200.0) * ppm), seam = static_cast<float>(1.2 * ppm + 1);
    Paint(desk, [&](int x, int y) {
        const float u = grain.Across(x, y) + swirl.at<float>(y, x);
        // ring runs from 0 to 1 once per period; squaring it below makes the dark bands narrower
        // than the light ones.
        const float ring = 0.5f + 0.5f * std::sin(u * 6.2831853f / period);
        // Strips are 0.3 mm wide but never under one pixel; & 4095 wraps any index, negative ones
        // included, into the table, so the streaks repeat every 4096 strips.
        const int streak = static_cast<int>(u / std::max(1.0f, 0.3f * static_cast<float>(ppm))) & 4095;
        float shade = 1.0f - depth * ring * ring + streaks[streak];
        // Seams use the unswirled coordinate, so planks stay straight while their rings wander;
        // adding 100000 keeps fmod's argument positive, since fmod of a negative value is
        // negative. Each seam is 1.2 mm plus one pixel wide and darkened to 45%.
        if (planks && std::fmod(grain.Across(x, y) + 100000.0f, plank) < seam)
            shade *= 0.45f;
        return base * shade;
    });
    // A coarse grey mottle over 25 mm cells adds uneven colour on top of the rings.
    AddGrey(desk, Mottle(rng, size, 25 * ppm, faint ? 2.0 : 5.0));
    return desk;
}

cv::Mat Flat(cv::RNG& rng, cv::Size size, double ppm, cv::Vec3f base, double fine, double mottle)
{
    // Flat surfaces are one base colour plus per-pixel grain of strength fine and a 20 mm mottle
    // of strength mottle, both as grey offsets.
    cv::Mat desk(size, CV_32FC3, cv::Scalar(base[0], base[1], base[2]));
    AddGrey(desk, FineNoise(rng, size, fine));
    AddGrey(desk, Mottle(rng, size, 20 * ppm, mottle));
    return desk;
}

cv::Mat Weave(cv::RNG& rng, cv::Size size, double ppm, cv::Vec3f base)
{
    cv::Mat desk(size, CV_32FC3);
    const Direction warp(rng.uniform(0.0, CV_PI));
    // Threads are 0.8 to 2.5 mm apart but at least 2.5 pixels, so each thread spans more than two
    // pixels at half resolution.
    const float period = static_cast<float>(std::max(2.5, rng.uniform(0.8, 2.5) * ppm));
    const float depth = static_cast<float>(rng.uniform(0.08, 0.2));
    Paint(desk, [&](int x, int y) {
        const float a = std::sin(warp.Along(x, y) * 6.2831853f / period);
        const float b = std::sin(warp.Across(x, y) * 6.2831853f / period);
        // The product of two sines across perpendicular threads makes a checker of raised and
        // sunken crossings; shade runs from 1 down to 1 - depth.
        return base * (1.0f - depth * (0.5f + 0.5f * a * b));
    });
    AddGrey(desk, FineNoise(rng, size, 4.0));
    AddGrey(desk, Mottle(rng, size, 30 * ppm, 4.0));
    return desk;
}

cv::Mat Marble(cv::RNG& rng, cv::Size size, double ppm, cv::Vec3f base)
{
    cv::Mat desk(size, CV_32FC3);
    const Direction flow(rng.uniform(0.0, CV_PI));
    // A swirl with a 30 mm spread over 40 mm cells bends the veins.
    const cv::Mat swirl = Mottle(rng, size, 40 * ppm, 30 * ppm);
    const float period = static_cast<float>(rng.uniform(40.0, 120.0) * ppm);
    const float depth = static_cast<float>(rng.uniform(10.0, 30.0));
    Paint(desk, [&](int x, int y) {
        const float vein =
            std::pow(std::abs(std::sin((flow.Across(x, y) + swirl.at<float>(y, x)) / period * 3.14159f)), 12.0f);
        // Veins darken all channels equally, by up to depth levels (10 to 30).
        return base - cv::Vec3f::all(depth * vein);
    });
    AddGrey(desk, FineNoise(rng, size, 2.0));
    return desk;
}

cv::Vec3f PaletteColour(cv::RNG& rng)
{
    // Colours are in OpenCV's blue, green, red order.
    static const cv::Vec3f palette[] = {{40, 40, 160},   {170, 120, 40}, {60, 150, 70},  {30, 30, 30},
                                        {200, 200, 205}, {60, 190, 220}, {140, 60, 110}, {120, 120, 125},
                                        {20, 90, 150},   {230, 225, 220}};
    // The integer uniform excludes its upper bound, so any of the ten entries can come out.
    return Jitter(rng, palette[rng.uniform(0, static_cast<int>(std::size(palette)))], 10);
}

cv::Mat Stripes(cv::RNG& rng, cv::Size size, double ppm)
{
    cv::Mat desk(size, CV_32FC3);
    const Direction across(rng.uniform(0.0, CV_PI));
    // Two to four band colours, each drawn independently, so neighbouring bands may repeat a
    // colour.
    std::vector<cv::Vec3f> colours(static_cast<size_t>(rng.uniform(2, 5)));
    for (auto& colour : colours)
        colour = PaletteColour(rng);
    const float period = static_cast<float>(rng.uniform(6.0, 40.0) * ppm);
    Paint(desk, [&](int x, int y) {
        // Adding 10000 bands keeps the floor non-negative, so the modulo below cycles through the
        // colours in order.
        const int band = static_cast<int>(std::floor(across.Across(x, y) / period + 10000.0f));
        return colours[static_cast<size_t>(band) % colours.size()];
    });
    AddGrey(desk, FineNoise(rng, size, 3.0));
    return desk;
}

cv::Mat Gingham(cv::RNG& rng, cv::Size size, double ppm)
{
    cv::Mat desk(size, CV_32FC3);
    const Direction along(rng.uniform(0.0, CV_PI));
    const cv::Vec3f light(235, 235, 235), colour = PaletteColour(rng);
    const float period = static_cast<float>(rng.uniform(5.0, 16.0) * ppm);
    Paint(desk, [&](int x, int y) {
        // Each axis is light for half of every period; adding 1e5 keeps fmod's argument positive.
        const bool a = std::fmod(along.Along(x, y) + 1e5f, period) < period / 2;
        const bool b = std::fmod(along.Across(x, y) + 1e5f, period) < period / 2;
        // share is 0 where both halves are light, 0.5 where one coloured band crosses and 1 where
        // two do, giving the three gingham tones.
        const float share = (a ? 0.5f : 0.0f) + (b ? 0.5f : 0.0f);
        return light * (1 - share) + colour * share;
    });
    AddGrey(desk, FineNoise(rng, size, 3.0));
    return desk;
}

cv::Mat CuttingMat(cv::RNG& rng, cv::Size size, double ppm)
{
    cv::Mat desk(size, CV_32FC3);
    // Ruled lines run within 0.2 rad of the image axes, either horizontal or vertical with equal
    // odds.
    const Direction along(rng.uniform(-0.2, 0.2) + (rng.uniform(0, 2) ? CV_PI / 2 : 0.0));
    const cv::Vec3f mat = Jitter(rng, rng.uniform(0, 2) ? cv::Vec3f(70, 120, 40) : cv::Vec3f(60, 50, 45), 10);
    const cv::Vec3f line(200, 220, 215);
    // Fine lines every 10 mm, at least one pixel or 0.35 mm wide, whichever is wider.
    const float step = static_cast<float>(10 * ppm), thin = static_cast<float>(std::max(1.0, 0.35 * ppm));
    Paint(desk, [&](int x, int y) {
        const float u = std::fmod(along.Along(x, y) + 1e5f, 5 * step),
                    v = std::fmod(along.Across(x, y) + 1e5f, 5 * step);
        // Bold lines every 50 mm are two and a half times as wide and use the full line colour;
        // fine lines mix 60% line into the mat.
        const bool bold = u < 2.5f * thin || v < 2.5f * thin;
        const bool fine = std::fmod(u, step) < thin || std::fmod(v, step) < thin;
        return bold ? line : fine ? mat * 0.4f + line * 0.6f : mat;
    });
    AddGrey(desk, FineNoise(rng, size, 3.0));
    return desk;
}

cv::Mat OrdinaryDesk(cv::RNG& rng, cv::Size size, double ppm, std::string& name)
{
    // uniform(0, 9) gives 0 to 8, so default is case 8 and each of the nine surfaces is equally
    // likely; the chosen name goes back through name.
    switch (rng.uniform(0, 9)) {
    case 0:
        name = "light oak";
        return Wood(rng, size, ppm, Jitter(rng, {120, 165, 200}, 8), false, false);
    case 1:
        name = "dark wood";
        return Wood(rng, size, ppm, Jitter(rng, {40, 62, 92}, 6), false, false);
    case 2:
        name = "cherry";
        return Wood(rng, size, ppm, Jitter(rng, {55, 80, 140}, 8), false, false);
    case 3:
        name = "green felt";
        return Flat(rng, size, ppm, Jitter(rng, {45, 105, 45}, 10), 9, 5);
    case 4:
        name = "grey felt";
        return Flat(rng, size, ppm, Jitter(rng, {95, 95, 98}, 12), 9, 5);
    case 5:
        name = "grey laminate";
        return Flat(rng, size, ppm, Jitter(rng, cv::Vec3f::all(rng.uniform(90, 160)), 4), 3, 3);
    case 6:
        name = "cloth";
        return Weave(rng, size, ppm, PaletteColour(rng) * 0.8f);
    case 7:
        name = "black mat";
        return Flat(rng, size, ppm, Jitter(rng, {30, 30, 33}, 4), 3, 2);
    default:
        name = "blue board";
        return Flat(rng, size, ppm, Jitter(rng, {125, 85, 50}, 10), 4, 4);
    }
}

cv::Mat LightDesk(cv::RNG& rng, cv::Size size, double ppm, std::string& name)
{
    // 0 to 4: four light flat or wooden surfaces and pale marble, one in five each.
    switch (rng.uniform(0, 5)) {
    case 0:
        name = "white laminate";
        return Flat(rng, size, ppm, Jitter(rng, cv::Vec3f::all(rng.uniform(212, 232)), 3), 2, 2);
    case 1:
        name = "light grey";
        return Flat(rng, size, ppm, Jitter(rng, cv::Vec3f::all(rng.uniform(185, 210)), 3), 3, 3);
    case 2:
        name = "beige";
        return Flat(rng, size, ppm, Jitter(rng, {180, 205, 220}, 6), 3, 3);
    case 3:
        name = "pale wood";
        return Wood(rng, size, ppm, Jitter(rng, {178, 205, 225}, 5), false, true);
    default:
        name = "pale marble";
        return Marble(rng, size, ppm, Jitter(rng, cv::Vec3f::all(rng.uniform(215, 232)), 3));
    }
}

cv::Mat BusyDesk(cv::RNG& rng, cv::Size size, double ppm, std::string& name)
{
    // 0 to 3, with planks taking the default.
    switch (rng.uniform(0, 4)) {
    case 0:
        name = "striped mat";
        return Stripes(rng, size, ppm);
    case 1:
        name = "gingham cloth";
        return Gingham(rng, size, ppm);
    case 2:
        name = "cutting mat";
        return CuttingMat(rng, size, ppm);
    default:
        name = "planks";
        return Wood(rng, size, ppm, Jitter(rng, {90, 130, 170}, 15), true, false);
    }
}

}  // namespace

cv::Mat DrawDesk(cv::RNG& rng, DeskFamily family, cv::Size size, double pixelsPerMm, std::string& name)
{
    // Rounding up keeps the texture at least half the requested size; e.g. 1001 by 600 becomes 501
    // by 300, and ppm halves with it so millimetre scales stay right.
    const cv::Size half((size.width + 1) / 2, (size.height + 1) / 2);
    const double ppm = pixelsPerMm / 2;
    cv::Mat desk = family == DeskFamily::Light  ? LightDesk(rng, half, ppm, name)
                   : family == DeskFamily::Busy ? BusyDesk(rng, half, ppm, name)
                                                : OrdinaryDesk(rng, half, ppm, name);
    cv::Mat bytes, full;
    // convertTo saturates any noise sums outside 0 to 255 while rounding to bytes.
    desk.convertTo(bytes, CV_8UC3);
    // Linear upscaling to the exact requested size softens the half-resolution drawing.
    cv::resize(bytes, full, size, 0, 0, cv::INTER_LINEAR);
    return full;
}

}  // namespace velm::deskphotos
