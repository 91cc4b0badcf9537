// What handling does to a sheet: dog-ears and bowed edges. The true
// corners stay where the straight edges meet.
#include "SceneParts.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

namespace velm::deskphotos {
namespace {

cv::Point2f Unit(cv::Point2f v)
{
    return v / static_cast<float>(std::hypot(v.x, v.y));
}

float Length(cv::Point2f v)
{
    return static_cast<float>(std::hypot(v.x, v.y));
}

// Coordinates go into fixed point with 4 fractional bits, matching the shift of 4 passed to the
// drawing calls, so sub-pixel corners such as 37.5 keep their place.
std::vector<cv::Point> Fixed(const std::vector<cv::Point2f>& points)
{
    std::vector<cv::Point> out;
    for (const auto& p : points)
        out.emplace_back(static_cast<int>(std::lround(p.x * 16)), static_cast<int>(std::lround(p.y * 16)));
    return out;
}

// Mirror image of p across the line through a and b: the foot of the perpendicular, then 2·foot −
// p. Reflecting (0, 0) across the line from (10, 0) to (0, 10) gives (10, 10).
cv::Point2f Reflect(cv::Point2f p, cv::Point2f a, cv::Point2f b)
{
    const cv::Point2f d = Unit(b - a);
    const cv::Point2f foot = a + d * (p - a).dot(d);
    return 2 * foot - p;
}

// Multiplies the colours by 1 - strength * shade / 255.
void Shade(cv::Mat& bgr, const cv::Mat& shade, double strength)
{
    cv::Mat factor;
    // A negative strength brightens, and the final convertTo saturates to 0..255.
    shade.convertTo(factor, CV_32F, -strength / 255.0, 1.0);
    cv::Mat three, colours;
    cv::merge(std::vector<cv::Mat>(3, factor), three);
    bgr.convertTo(colours, CV_32FC3);
    colours = colours.mul(three);
    colours.convertTo(bgr, CV_8UC3);
}

// Displacement of picture points near one bowed edge, towards the outside.
struct Bow {
    // start is the edge's first corner; along and inward are unit directions along the edge and
    // towards the opposite edge. sagitta is the shift at the edge's middle, negative to bow
    // inward, and depth is how far inward it fades to nothing.
    cv::Point2f start, along, inward;
    float length, sagitta, depth;

    // A parabola along the edge, 1 at its middle and 0 at its ends, times the square of a linear
    // fall-off inward; points on or outside the edge get the full amount. At u = 0.5 and half the
    // depth in, the shift is sagitta/4.
    float At(cv::Point2f p) const
    {
        const float u = (p - start).dot(along) / length;
        if (u <= 0 || u >= 1)
            return 0;
        const float d = (p - start).dot(inward);
        const float fall = d <= 0 ? 1.0f : std::max(0.0f, 1.0f - d / depth);
        return sagitta * 4 * u * (1 - u) * fall * fall;
    }
};

}  // namespace

// The fold line joins p1, on the edge towards the next corner, and p2, on the edge towards the
// previous one; the flap is the cut corner reflected across it. The shade is drawn before the flap
// so the flap itself stays lit. The paper colour is the mean over the remaining sheet, print
// included.
void FoldCorner(Sheet& sheet, cv::RNG& rng, double strength)
{
    const int k = rng.uniform(0, 4);
    const cv::Point2f corner = sheet.corners[k], next = sheet.corners[(k + 1) % 4],
                      previous = sheet.corners[(k + 3) % 4];
    const float shortest = std::min(Length(next - corner), Length(previous - corner));
    const float a = shortest * static_cast<float>(rng.uniform(0.05, 0.06 + 0.14 * strength));
    const float b = a * static_cast<float>(rng.uniform(0.6, 1.6));
    const cv::Point2f p1 = corner + Unit(next - corner) * a, p2 = corner + Unit(previous - corner) * b;
    const cv::Point2f tip = Reflect(corner, p1, p2);
    // The corner leaves the desk bare; the flap, the back of the paper,
    // lies on the page and casts a small shadow on it.
    cv::fillConvexPoly(sheet.picture.alpha, Fixed({corner, p1, p2}), cv::Scalar(0), cv::LINE_AA, 4);
    cv::Mat shade = cv::Mat::zeros(sheet.picture.alpha.size(), CV_8U);
    // The shadow's tip reaches 0.4% of the shorter side plus a pixel beyond the flap's tip, so it
    // shows past the flap.
    const cv::Point2f drop = Unit(tip - (p1 + p2) / 2) * (0.004f * shortest + 1);
    cv::fillConvexPoly(shade, Fixed({tip + drop, p1, p2}), cv::Scalar(255), cv::LINE_AA, 4);
    cv::GaussianBlur(shade, shade, cv::Size(), 0.004 * shortest + 0.5);
    Shade(sheet.picture.bgr, shade, rng.uniform(0.15, 0.35));
    const cv::Scalar paper = cv::mean(sheet.picture.bgr, sheet.picture.alpha);
    cv::fillConvexPoly(sheet.picture.bgr, Fixed({tip, p1, p2}), paper * rng.uniform(0.88, 0.98), cv::LINE_AA, 4);
    cv::line(sheet.picture.bgr, Fixed({p1})[0], Fixed({p2})[0], paper * 0.8, 1, cv::LINE_AA, 4);
}

// Edge k runs from corner k to k+1, and inward points from corner k+1 to k+2. With two bows the
// second edge is the opposite one, and seven bows in ten bulge outward.
void CurlEdges(Sheet& sheet, cv::RNG& rng, double strength)
{
    std::vector<Bow> bows;
    const int first = rng.uniform(0, 4), count = rng.uniform(1, 3);
    for (int i = 0; i < count; ++i) {
        const int k = (first + 2 * i) % 4;  // opposite edges, as a sheet curls
        const cv::Point2f a = sheet.corners[k], b = sheet.corners[(k + 1) % 4], c = sheet.corners[(k + 2) % 4];
        const float length = Length(b - a);
        const float sign = rng.uniform(0, 10) < 7 ? 1.0f : -1.0f;
        const float sagitta = sign * length * static_cast<float>(rng.uniform(0.003, 0.006 + 0.012 * strength));
        const cv::Point2f along = Unit(b - a);
        bows.push_back({a, along, Unit(c - b), length, sagitta, 0.3f * Length(c - b)});
    }
    // A backward map: each output pixel samples the point shift further inward, so a positive
    // sagitta pushes content outward. lift keeps the largest share of any bow's sagitta reached at
    // that pixel.
    cv::Mat mapX(sheet.picture.alpha.size(), CV_32F), mapY(sheet.picture.alpha.size(), CV_32F);
    cv::Mat lift(sheet.picture.alpha.size(), CV_8U);
    for (int y = 0; y < mapX.rows; ++y)
        for (int x = 0; x < mapX.cols; ++x) {
            cv::Point2f source(static_cast<float>(x), static_cast<float>(y));
            float lifted = 0;
            for (const Bow& bow : bows) {
                const float shift = bow.At(cv::Point2f(static_cast<float>(x), static_cast<float>(y)));
                source += bow.inward * shift;  // a point seen here lay further in
                lifted = std::max(lifted, std::abs(shift) / std::abs(bow.sagitta));
            }
            mapX.at<float>(y, x) = source.x;
            mapY.at<float>(y, x) = source.y;
            lift.at<uint8_t>(y, x) = static_cast<uint8_t>(255 * lifted);
        }
    // remap cannot work in place, hence the clones; alpha sampled from outside the picture is 0.
    cv::remap(sheet.picture.bgr.clone(), sheet.picture.bgr, mapX, mapY, cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    cv::remap(sheet.picture.alpha.clone(), sheet.picture.alpha, mapX, mapY, cv::INTER_LINEAR, cv::BORDER_CONSTANT);
    // Lifted parts darken by up to 12%, or brighten slightly when the strength drawn is negative,
    // about one time in four.
    Shade(sheet.picture.bgr, lift, rng.uniform(-0.04, 0.12));
}

// Lifted sheets cast a shadow further off, softer and darker than flat ones; the ranges are
// multiplied by ppm.
ShadowStyle SheetShadow(cv::RNG& rng, double ppm, bool lifted)
{
    ShadowStyle shadow;
    const double angle = rng.uniform(0.0, 2 * CV_PI);
    const double reach = (lifted ? rng.uniform(0.8, 2.5) : rng.uniform(0.1, 0.5)) * ppm;
    shadow.offset = {reach * std::cos(angle), reach * std::sin(angle)};
    shadow.blur = (lifted ? rng.uniform(1.0, 3.0) : rng.uniform(0.2, 0.8)) * ppm;
    shadow.strength = lifted ? rng.uniform(0.15, 0.35) : rng.uniform(0.05, 0.2);
    return shadow;
}

}  // namespace velm::deskphotos
