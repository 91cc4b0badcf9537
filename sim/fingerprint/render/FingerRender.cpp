// Master patterns grow the way ridges are drawn synthetically: an
// orientation field from the finger's cores and deltas (the zero-pole
// model), bent a little by the finger's own low-frequency noise, and ridges
// grown from random seeds by filtering again and again with the Gabor filter
// of each pixel's direction and the finger's period. Where grown ridges meet
// at odds, they end or fork: those are the finger's minutiae.
#include "FingerRender.h"

#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include <opencv2/imgproc.hpp>

namespace velm::sim {
namespace {

constexpr float kPi = 3.14159265358979f;
// Every master is drawn on this one canvas. The pad centre and the orientation field are placed
// relative to its centre.
constexpr int kMasterWidth = 448, kMasterHeight = 528;
constexpr int kGrowthBins = 16;
constexpr int kGrowthRounds = 14;

// Mixes a 64-bit value into a well-spread one (add, then xor-shift and multiply twice). It turns
// IDs and press numbers into RNG seeds, so neighbouring IDs get unrelated streams.
uint64_t Mix(uint64_t x)
{
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// One finger's pattern, built once and then shared read-only by every press of that finger.
struct Master {
    cv::Mat ridges;  // CV_32F, -1 valley .. 1 ridge
    cv::Point2f padCentre;
    cv::Size2f padAxes;  // semi-axes of the fingertip's outline
};

// Smooth noise: random values on a coarse grid, scaled up.
cv::Mat SmoothNoise(cv::RNG& rng, cv::Size size, int cell)
{
    // The coarse grid has three spare cells so the cropped window, which starts one cell in, lies
    // clear of the resized edges. For 256x360 with cell 64: coarse is 8x7, fine is 448x512, and
    // the crop (64,64)-(320,424) fits.
    cv::Mat coarse(size.height / cell + 3, size.width / cell + 3, CV_32F);
    rng.fill(coarse, cv::RNG::NORMAL, 0, 1);
    cv::Mat fine;
    cv::resize(coarse, fine, {coarse.cols * cell, coarse.rows * cell}, 0, 0, cv::INTER_CUBIC);
    return fine(cv::Rect(cell, cell, size.width, size.height)).clone();
}

struct Singularities {
    std::vector<cv::Point2f> cores, deltas;
};

Singularities Place(FingerClass kind, cv::RNG& rng, cv::Point2f c)
{
    Singularities s;
    const auto jitter = [&](float r) { return cv::Point2f(rng.uniform(-r, r), rng.uniform(-r, r)); };
    // The core sits 30 px above the given centre, jittered by up to 18 px on each axis.
    const cv::Point2f core = c + cv::Point2f(0, -30) + jitter(18);
    switch (kind) {
    case FingerClass::kLeftLoop:
    case FingerClass::kRightLoop: {
        const float side = kind == FingerClass::kLeftLoop ? -1.f : 1.f;
        s.cores = {core};
        // One delta below the core, to the left for a left loop (side -1) and to the right for a
        // right loop.
        s.deltas = {core + cv::Point2f(side * rng.uniform(80.f, 115.f), rng.uniform(85.f, 125.f))};
        break;
    }
    case FingerClass::kWhorl: {
        const float gap = rng.uniform(14.f, 26.f), tilt = rng.uniform(-0.6f, 0.6f);
        const cv::Point2f half(gap * std::cos(tilt), gap * std::sin(tilt));
        // A whorl has two cores a distance 2*gap apart along the tilt, and one delta below on each
        // side.
        s.cores = {core - half, core + half};
        s.deltas = {core + cv::Point2f(-rng.uniform(95.f, 125.f), rng.uniform(90.f, 120.f)),
                    core + cv::Point2f(rng.uniform(95.f, 125.f), rng.uniform(90.f, 120.f))};
        break;
    }
    case FingerClass::kTentedArch:
        s.cores = {core};
        s.deltas = {core + cv::Point2f(rng.uniform(-8.f, 8.f), rng.uniform(45.f, 65.f))};
        break;
    // An arch has no singularities; OrientationField draws its field directly.
    case FingerClass::kArch:
        break;
    }
    return s;
}

// Ridge direction (radians, modulo pi) everywhere on the master.
cv::Mat OrientationField(FingerClass kind, cv::RNG& rng, cv::Point2f centre)
{
    const Singularities s = Place(kind, rng, centre);
    const float archHeight = rng.uniform(0.6f, 1.1f), archWidth = rng.uniform(70.f, 110.f);
    cv::Mat bend = SmoothNoise(rng, {kMasterWidth, kMasterHeight}, 96) * 0.12f;
    cv::Mat field(kMasterHeight, kMasterWidth, CV_32F);
    for (int y = 0; y < kMasterHeight; ++y) {
        for (int x = 0; x < kMasterWidth; ++x) {
            const cv::Point2f z{float(x), float(y)};
            float o = 0;
            if (kind == FingerClass::kArch) {
                // Ridges bowed over a hump that flattens towards the crease.
                const float u = (x - centre.x) / archWidth;
                const float fall = std::exp(-std::max(0.f, y - centre.y + 60) / 160.f);
                // The angle of the slope of a Gaussian bump, so x at the centre (u = 0) gives
                // horizontal ridges. fall stays 1 down to 60 px below the centre and then decays
                // with scale 160, flattening the bow.
                o = std::atan(-2 * u * std::exp(-u * u) * archHeight * fall);
            } else {
                // Each delta adds and each core subtracts half its angle to the pixel, so going
                // once round a core turns the ridge direction by pi.
                for (const cv::Point2f& d : s.deltas)
                    o += 0.5f * std::atan2(z.y - d.y, z.x - d.x);
                for (const cv::Point2f& c : s.cores)
                    o -= 0.5f * std::atan2(z.y - c.y, z.x - c.x);
            }
            field.at<float>(y, x) = o + bend.at<float>(y, x);
        }
    }
    return field;
}

// Ridges grown from random seeds along the field at the given period.
cv::Mat GrowRidges(const cv::Mat& orientation, float period, cv::RNG& rng)
{
    const double sigma = 0.42 * period;
    // The kernel covers ±2.2 sigma and has an odd side. For period 9: sigma = 3.78, ceil(8.32) =
    // 9, so k = 19.
    const int k = 2 * int(std::ceil(2.2 * sigma)) + 1;
    std::vector<cv::Mat> kernels(kGrowthBins);
    for (int b = 0; b < kGrowthBins; ++b) {
        // OpenCV's theta is the normal to the stripes, so adding pi/2 makes the stripes run along
        // the bin's ridge direction.
        const double across = b * kPi / kGrowthBins + kPi / 2;
        kernels[b] = cv::getGaborKernel({k, k}, sigma, across, period, 1.0, 0, CV_32F);
        // Removing the mean gives each kernel zero response to a flat area, so only seeded
        // structure grows.
        kernels[b] -= cv::mean(kernels[b])[0];
    }
    cv::Mat bin(orientation.size(), CV_8U);
    for (int y = 0; y < bin.rows; ++y)
        for (int x = 0; x < bin.cols; ++x) {
            float o = std::fmod(orientation.at<float>(y, x), kPi);
            if (o < 0)
                o += kPi;
            // Directions modulo pi are rounded to 16 bins, with a wrap: o = 3.10 gives 15.79,
            // which rounds to 16 and becomes bin 0.
            bin.at<uint8_t>(y, x) = uint8_t(int(std::lround(o / kPi * kGrowthBins)) % kGrowthBins);
        }
    cv::Mat img = cv::Mat::zeros(orientation.size(), CV_32F);
    // About one seed per 180 pixels, each +1 or -1 (the integer draw is 0 or 1). On the master
    // canvas, 236544/180 gives 1314 seeds.
    for (int i = 0; i < int(img.total()) / 180; ++i)
        img.at<float>(rng.uniform(0, img.rows), rng.uniform(0, img.cols)) = rng.uniform(0, 2) ? 1.f : -1.f;
    cv::Mat response;
    for (int round = 0; round < kGrowthRounds; ++round) {
        cv::Mat next(img.size(), CV_32F);
        for (int b = 0; b < kGrowthBins; ++b) {
            cv::filter2D(img, response, CV_32F, kernels[b], {-1, -1}, 0, cv::BORDER_REFLECT);
            // Each pixel takes the response of the kernel for its own bin.
            response.copyTo(next, bin == b);
        }
        cv::Scalar mean, dev;
        cv::meanStdDev(next, mean, dev);
        // Each round rescales by the standard deviation and clips to ±1, so the amplitude neither
        // dies out nor blows up while the seeds join into ridges.
        img = cv::min(cv::max(next * (1.5 / (dev[0] + 1e-6)), -1.f), 1.f);
    }
    return img;
}

std::shared_ptr<const Master> MakeMaster(uint32_t fingerId)
{
    // The seed comes only from the ID, so an ID always yields the same master. The order of the
    // draws below (centre, axes, field, period) is part of that: reordering them changes every
    // finger.
    cv::RNG rng(Mix(fingerId * 2654435761ull + 17));
    auto m = std::make_shared<Master>();
    m->padCentre = {kMasterWidth / 2.f + rng.uniform(-8.f, 8.f), kMasterHeight / 2.f + rng.uniform(0.f, 20.f)};
    m->padAxes = {rng.uniform(128.f, 150.f), rng.uniform(175.f, 200.f)};
    // The field is centred on the canvas, not on padCentre.
    const cv::Mat field = OrientationField(ClassOf(fingerId), rng, {kMasterWidth / 2.f, kMasterHeight / 2.f});
    const float period = rng.uniform(8.2f, 9.8f);
    m->ridges = GrowRidges(field, period, rng);
    return m;
}

// Masters are costly to grow and presses of one finger come together.
std::shared_ptr<const Master> MasterOf(uint32_t fingerId)
{
    // Lookups happen under the lock, but growing happens outside it, so other fingers are not held
    // up. Two threads may grow the same ID at once; emplace keeps whichever was stored first.
    // Masters already handed out stay alive through clear() via their shared_ptr.
    static std::mutex lock;
    static std::map<uint32_t, std::shared_ptr<const Master>> cache;
    {
        std::lock_guard<std::mutex> hold(lock);
        auto it = cache.find(fingerId);
        if (it != cache.end())
            return it->second;
    }
    auto made = MakeMaster(fingerId);
    std::lock_guard<std::mutex> hold(lock);
    if (cache.size() > 256)
        cache.clear();
    return cache.emplace(fingerId, made).first->second;
}

float Smoothstep(float e0, float e1, float v)
{
    // 0 below e0, 1 above e1, smooth between. With 0.93 and 1.0, v = 0.965 gives t = 0.5 and a
    // result of 0.5.
    const float t = std::clamp((v - e0) / (e1 - e0), 0.f, 1.f);
    return t * t * (3 - 2 * t);
}

}  // namespace

FingerClass ClassOf(uint32_t fingerId)
{
    // The ID mixes to 0..99, giving 30% left loops, 30% right loops, 28% whorls, 6% tented arches
    // and 6% arches.
    const uint32_t r = uint32_t(Mix(fingerId ^ 0xC1A55u) % 100);
    if (r < 30)
        return FingerClass::kLeftLoop;
    if (r < 60)
        return FingerClass::kRightLoop;
    if (r < 88)
        return FingerClass::kWhorl;
    if (r < 94)
        return FingerClass::kTentedArch;
    return FingerClass::kArch;
}

PressOptions PressVariation(uint32_t fingerId, uint32_t press)
{
    // Each (finger, press) pair gives a fixed press, and the order of the draws below fixes which
    // field each value goes to.
    cv::RNG rng(Mix((uint64_t(fingerId) << 32) ^ press ^ 0x5EED));
    PressOptions o;
    o.rotationDeg = rng.uniform(-20.f, 20.f);
    o.shift = {rng.uniform(-22.f, 22.f), rng.uniform(-25.f, 25.f)};
    o.pressure = rng.uniform(0.25f, 0.85f);
    // About 30% of presses touch only partly, with the lifted side in a random direction.
    if (rng.uniform(0.f, 1.f) < 0.3f) {
        o.contact = rng.uniform(0.55f, 0.8f);
        const float a = rng.uniform(0.f, 2 * kPi);
        o.liftedSide = {std::cos(a), std::sin(a)};
    }
    // About 25% of presses are dry and 15% wet; the rest are neither.
    const float skin = rng.uniform(0.f, 1.f);
    if (skin < 0.25f)
        o.dryness = rng.uniform(0.2f, 0.6f);
    else if (skin > 0.85f)
        o.wetness = rng.uniform(0.2f, 0.5f);
    o.noise = rng.uniform(2.f, 7.f);
    o.distortion = rng.uniform(1.f, 3.f);
    o.seed = uint32_t(rng.next());
    return o;
}

cv::Mat RenderPress(uint32_t fingerId, uint32_t press, cv::Size size)
{
    return RenderPress(fingerId, PressVariation(fingerId, press), size);
}

cv::Mat RenderPress(uint32_t fingerId, const PressOptions& o, cv::Size size)
{
    const auto master = MasterOf(fingerId);
    // The order of the SmoothNoise calls and the fill below fixes the image for a given seed.
    cv::RNG rng(Mix(o.seed + 99));
    // Where each sensor pixel falls on the finger: turned, shifted, stretched.
    const cv::Mat stretchX = SmoothNoise(rng, size, 64) * o.distortion;
    const cv::Mat stretchY = SmoothNoise(rng, size, 64) * o.distortion;
    // The map goes from sensor to master, hence the negated angle.
    const float a = -o.rotationDeg * kPi / 180, c = std::cos(a), s = std::sin(a);
    const cv::Point2f centre(size.width / 2.f + o.shift.x, size.height / 2.f + o.shift.y);
    cv::Mat mapX(size, CV_32F), mapY(size, CV_32F), contact(size, CV_32F);
    // Pressure swells the pad: 0.25 scales it by 0.925, 0.85 by 1.105.
    const float grow = 0.85f + 0.3f * o.pressure;
    const cv::Point2f axes(master->padAxes.width * grow, master->padAxes.height * grow);
    for (int y = 0; y < size.height; ++y) {
        for (int x = 0; x < size.width; ++x) {
            const float dx = x - centre.x, dy = y - centre.y;
            const float fx = c * dx - s * dy + stretchX.at<float>(y, x);
            const float fy = s * dx + c * dy + stretchY.at<float>(y, x);
            mapX.at<float>(y, x) = master->padCentre.x + fx;
            mapY.at<float>(y, x) = master->padCentre.y + fy;
            // The pad's outline, softened over a few pixels; a lifted side cuts it.
            const float r = std::hypot(fx / axes.x, fy / axes.y);
            float touch = 1 - Smoothstep(0.93f, 1.0f, r);
            if (o.contact < 1) {
                const float along = (fx * o.liftedSide.x / axes.x + fy * o.liftedSide.y / axes.y);
                // contact 0.55 gives edge -0.1, cutting the pad beyond -0.1 along the lifted
                // direction; contact 0.8 gives 0.6.
                const float edge = 1 - 2 * (1 - o.contact);  // -1..1 across the pad
                touch *= 1 - Smoothstep(edge - 0.05f, edge + 0.05f, along);
            }
            contact.at<float>(y, x) = touch;
        }
    }
    cv::Mat ridge;
    // Pixels that map off the master read -1, a valley, so they get no ink.
    cv::remap(master->ridges, ridge, mapX, mapY, cv::INTER_LINEAR, cv::BORDER_CONSTANT, -1);

    // Ink: heavier presses and wet skin widen the ridges, dry skin breaks them.
    const float bias = 0.35f * (o.pressure - 0.5f) + 0.6f * o.wetness - 0.25f * o.dryness;
    const cv::Mat dry = SmoothNoise(rng, size, 7);
    const float dryCut = -1.3f + 1.6f * o.dryness;  // a dry spot where the noise is below
    cv::Mat ink(size, CV_32F);
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x) {
            // Ridge value plus bias turns into ink from 0 to 1 across ±0.35.
            float v = Smoothstep(-0.35f, 0.35f, ridge.at<float>(y, x) + bias);
            if (o.dryness > 0)
                v *= 0.25f + 0.75f * Smoothstep(dryCut - 0.3f, dryCut + 0.3f, dry.at<float>(y, x));
            ink.at<float>(y, x) = v * contact.at<float>(y, x);
        }
    if (o.wetness > 0)
        cv::GaussianBlur(ink, ink, {0, 0}, 0.8 + 1.5 * o.wetness);
    cv::GaussianBlur(ink, ink, {0, 0}, 0.7);

    cv::Mat noise(size, CV_32F);
    rng.fill(noise, cv::RNG::NORMAL, 0, o.noise);
    const float paper = 222 + 8 * float(rng.uniform(0.f, 1.f));
    // Full ink brings the paper level (222..230) down to 40; convertTo rounds and saturates to
    // 0..255.
    cv::Mat gray = paper - ink * (paper - 40) + noise;
    cv::Mat out;
    gray.convertTo(out, CV_8U);
    return out;
}

}  // namespace velm::sim
