#include "EdgeFinder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

namespace velm::prx {
namespace {

// Steps weaker than this (colour levels across two pixels) are noise.
constexpr float kMinStep = 3.0f;
// Below this difference between the two sides of a side, which way the
// colour changes across it is not known; any step counts.
constexpr float kMinContrast = 4.0f;
constexpr int kStepsPerPlace = 3;
// Steps at a place that count when a side is measured.
constexpr size_t kStepsSeen = 3;
// Searches no wider than this (pixels) know the edge to be near the side:
// the colours either side of it are taken this wide, next to it.
constexpr float kNearBand = 8.0f;
constexpr int kTrials = 80;
// A line turned further than this from the side is not its edge.
constexpr float kMaxTurn = 0.35f;
// Past a corner, a step this strong (part of the side's contrast) is the
// side going on; steps at up to this share of places are chance.
constexpr float kOnwardStep = 0.7f;
constexpr float kChanceOnward = 0.35f;
// A line as far off the side as the search reaches counts this much less.
constexpr float kAwayCost = 0.5f;
// An edge of this contrast counts half as much as a sharp one.
constexpr float kFaintStep = 2.0f;

struct Step {
    cv::Point2f at;
    float strength;
    int place;
};

using Place = EdgeFinder::Place;

Place PlaceOn(const cv::Point2f& a, const cv::Point2f& b, float t)
{
    const StraightLine side = LineThrough(a, b);
    return {a + (b - a) * t, side.direction, -side.InwardNormal()};
}

float Median(std::vector<float> values)
{
    if (values.empty())
        return 0;
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

// The strongest steps of one profile g (index i is offset i - radius),
// placed at sub-pixel accuracy.
void Peaks(const std::vector<float>& g, const Place& place, int index, int radius, std::vector<Step>& steps,
           size_t most = kStepsPerPlace)
{
    std::vector<Step> found;
    for (int i = 1; i + 1 < static_cast<int>(g.size()); ++i) {
        if (g[i] < kMinStep || g[i] <= g[i - 1] || g[i] < g[i + 1])
            continue;
        const float curve = g[i - 1] - 2 * g[i] + g[i + 1];
        const float shift = curve < 0 ? std::clamp(0.5f * (g[i - 1] - g[i + 1]) / curve, -0.5f, 0.5f) : 0.0f;
        found.push_back({place.at + place.outward * (i - radius + shift), g[i], index});
    }
    std::sort(found.begin(), found.end(), [](const Step& x, const Step& y) { return x.strength > y.strength; });
    if (found.size() > most)
        found.resize(most);
    steps.insert(steps.end(), found.begin(), found.end());
}

// Places that agree with line: at most one step each, the nearest.
std::vector<const Step*> Agreeing(const StraightLine& line, const std::vector<Step>& steps, float tolerance)
{
    std::vector<const Step*> best;
    for (const Step& step : steps) {
        const float off = std::abs(line.Inward(step.at));
        if (off > tolerance)
            continue;
        if (!best.empty() && best.back()->place == step.place) {
            if (off < std::abs(line.Inward(best.back()->at)))
                best.back() = &step;
        } else {
            best.push_back(&step);
        }
    }
    return best;
}

float Agreement(const StraightLine& line, const std::vector<Step>& steps, float tolerance)
{
    float score = 0;
    for (const Step* step : Agreeing(line, steps, tolerance))
        score += 1.0f + 1e-4f * step->strength;
    return score;
}

// Two steps far apart along the side, picked by a fixed sequence (the
// same image gives the same line every time), make a line; the line most
// steps agree with wins, lines further from the side counting for less:
// an edge a little off the side is the one looked for, rather than a
// printed rule or the desk's stripe further off that happens to be as long.
std::optional<StraightLine> Consensus(const std::vector<Step>& steps, const StraightLine& side,
                                      const EdgeSearch& search)
{
    if (steps.size() < 2)
        return std::nullopt;
    uint32_t state = 0x9E3779B9u;
    std::optional<StraightLine> best;
    float bestScore = 0;
    for (int trial = 0; trial < kTrials; ++trial) {
        state = state * 1664525u + 1013904223u;
        const Step& p = steps[(state >> 8) % steps.size()];
        state = state * 1664525u + 1013904223u;
        const Step& q = steps[(state >> 8) % steps.size()];
        if (std::abs(p.place - q.place) < search.places / 4)
            continue;
        const StraightLine line = LineThrough(p.at, q.at);
        if (std::abs(line.direction.dot(side.direction)) < std::cos(kMaxTurn))
            continue;
        const float away = std::abs(side.Inward((p.at + q.at) * 0.5f)) / std::max(1.0f, search.radius);
        const float score = Agreement(line, steps, search.tolerance) * (1.0f - kAwayCost * std::min(1.0f, away));
        if (score > bestScore) {
            bestScore = score;
            best = line;
        }
    }
    return best;
}

SideFit Fitted(const std::vector<Step>& steps, const StraightLine& side, const EdgeSearch& search)
{
    SideFit fit;
    auto line = Consensus(steps, side, search);
    if (!line)
        return fit;
    // Least squares over the agreeing steps, twice, the second time with
    // the steps that agree with the better line.
    std::vector<const Step*> agreeing;
    for (int round = 0; round < 2; ++round) {
        agreeing = Agreeing(*line, steps, search.tolerance);
        std::vector<cv::Point2f> points;
        std::vector<float> weights;
        for (const Step* step : agreeing) {
            points.push_back(step->at);
            weights.push_back(std::sqrt(step->strength));
        }
        auto better = FitLine(points, weights);
        if (!better)
            return fit;
        // Keep the side's direction, so that its outside stays outside.
        if (better->direction.dot(side.direction) < 0)
            better->direction = -better->direction;
        line = better;
    }
    std::vector<float> strengths;
    for (const Step* step : Agreeing(*line, steps, search.tolerance))
        strengths.push_back(step->strength);
    fit.line = *line;
    fit.found = true;
    fit.support = static_cast<float>(strengths.size()) / static_cast<float>(search.places);
    fit.contrast = Median(strengths);
    return fit;
}

// How good a fitted edge is for the side: its support, less for lying
// further off (as the consensus weighs it) and for being faint: the soft
// outer rim of a sheet's shadow runs as far as the sheet's own sharp edge
// beside it.
float Merit(const SideFit& fit, const cv::Point2f& middle, const EdgeSearch& search)
{
    if (!fit.found)
        return -1;
    const float away = std::abs(fit.line.Inward(middle)) / std::max(1.0f, search.radius);
    return fit.support * (1.0f - kAwayCost * std::min(1.0f, away)) * fit.contrast / (fit.contrast + kFaintStep);
}

// The largest share of places with a step at least as strong as `strong`
// on one line beside the side, outside it and clear of it.
float Rival(const StraightLine& side, const std::vector<Step>& steps, const EdgeSearch& search, float strong)
{
    const float clear = 2 * search.tolerance + 1, bin = 2 * search.tolerance;
    const size_t bins = static_cast<size_t>(search.radius / bin) + 2;
    std::vector<std::vector<bool>> seen(bins, std::vector<bool>(search.places, false));
    for (const Step& step : steps) {
        const float out = -side.Inward(step.at);
        if (out > clear && step.strength >= strong)
            seen[std::min(bins - 1, static_cast<size_t>((out - clear) / bin))][step.place] = true;
    }
    size_t most = 0;
    for (const auto& places : seen)
        most = std::max(most, static_cast<size_t>(std::count(places.begin(), places.end(), true)));
    return static_cast<float>(most) / search.places;
}

// The evidence for a side from the steps of one way of colour change:
// those close to it (on the side, the strongest at each place) and all.
SideEvidence Weigh(const StraightLine& side, const std::vector<Step>& steps, const std::vector<Step>& close,
                   const EdgeSearch& search)
{
    std::vector<float> strongest(search.places, 0.0f), onSide;
    for (const Step& step : close)
        if (std::abs(side.Inward(step.at)) <= search.tolerance)
            strongest[step.place] = std::max(strongest[step.place], step.strength);
    for (const float strength : strongest)
        if (strength > 0)
            onSide.push_back(strength);
    SideEvidence evidence;
    evidence.support = static_cast<float>(onSide.size()) / search.places;
    evidence.contrast = Median(onSide);
    evidence.rival = Rival(side, steps, search, 0.5f * evidence.contrast);
    return evidence;
}

}  // namespace

cv::Vec3f EdgeFinder::Sample(float x, float y) const
{
    x = std::clamp(x, 0.0f, image_.cols - 1.001f);
    y = std::clamp(y, 0.0f, image_.rows - 1.001f);
    const int x0 = static_cast<int>(x), y0 = static_cast<int>(y);
    const float fx = x - x0, fy = y - y0;
    cv::Vec3f v[4];
    if (image_.depth() == CV_8U) {
        const auto *r0 = image_.ptr<cv::Vec3b>(y0), *r1 = image_.ptr<cv::Vec3b>(y0 + 1);
        v[0] = r0[x0], v[1] = r0[x0 + 1], v[2] = r1[x0], v[3] = r1[x0 + 1];
    } else {
        const auto *r0 = image_.ptr<cv::Vec3f>(y0), *r1 = image_.ptr<cv::Vec3f>(y0 + 1);
        v[0] = r0[x0], v[1] = r0[x0 + 1], v[2] = r1[x0], v[3] = r1[x0 + 1];
    }
    return (v[0] * (1 - fx) + v[1] * fx) * (1 - fy) + (v[2] * (1 - fx) + v[3] * fx) * fy;
}

cv::Vec3f EdgeFinder::Band(const cv::Point2f& a, const cv::Point2f& b, float near, float far,
                           const EdgeSearch& search) const
{
    // The median, so that a printed rule or a pen in the band does not
    // change it; of every other place and every other pixel across, which
    // tells the colour as well.
    std::vector<float> channels[3];
    for (int i = 0; i < search.places; i += 2) {
        const Place place = PlaceOn(a, b, search.from + (search.to - search.from) * i / std::max(1, search.places - 1));
        for (float d = near; d <= far; d += std::max(1.0f, (far - near) / 6)) {
            const cv::Point2f p = place.at + place.outward * d;
            const cv::Vec3f colour = Sample(p.x, p.y);
            for (int c = 0; c < 3; ++c)
                channels[c].push_back(colour[c]);
        }
    }
    return {Median(channels[0]), Median(channels[1]), Median(channels[2])};
}

cv::Vec3f EdgeFinder::Across(const cv::Point2f& a, const cv::Point2f& b, float radius, const EdgeSearch& search) const
{
    // Bands a third of the search off the side, where the edge is not yet
    // known to be near it; close by where it is.
    const float near = radius > kNearBand ? radius / 3 : 1.5f, far = radius > kNearBand ? radius : 1.5f + kNearBand;
    cv::Vec3f across = Band(a, b, near, far, search) - Band(a, b, -far, -near, search);
    const float contrast = static_cast<float>(cv::norm(across));
    return contrast >= kMinContrast ? across / contrast : cv::Vec3f(0, 0, 0);
}

void EdgeFinder::Profile(const Place& place, int radius, int spread, const cv::Vec3f& across,
                         std::vector<float>& g) const
{
    std::vector<cv::Vec3f> colours(2 * radius + 3);
    for (int d = -radius - 1; d <= radius + 1; ++d) {
        cv::Vec3f sum(0, 0, 0);
        for (int s = -spread; s <= spread; ++s) {
            const cv::Point2f p =
                place.at + place.outward * static_cast<float>(d) + place.along * static_cast<float>(s);
            sum += Sample(p.x, p.y);
        }
        colours[d + radius + 1] = sum / static_cast<float>(2 * spread + 1);
    }
    // Unknown which way the colour changes: any step counts.
    const bool signedSteps = across != cv::Vec3f(0, 0, 0);
    g.resize(2 * radius + 1);
    for (int k = 0; k < 2 * radius + 1; ++k) {
        const cv::Vec3f diff = colours[k + 2] - colours[k];
        g[k] = signedSteps ? diff.dot(across) : static_cast<float>(cv::norm(diff));
    }
}

SideFit EdgeFinder::FitSide(const cv::Point2f& a, const cv::Point2f& b, const EdgeSearch& given) const
{
    EdgeSearch search = given;
    search.tolerance = given.ToleranceFor(static_cast<float>(cv::norm(b - a)));
    // Which way the colour changes across the edge is judged from bands
    // either side, which a shadow along the edge or a printed band may
    // mislead: steps of both ways are tried, each on its own, and the edge
    // found better kept.
    const int radius = std::max(2, static_cast<int>(std::lround(search.radius)));
    const cv::Vec3f across = Across(a, b, static_cast<float>(radius), search);
    std::vector<Step> darker, lighter;
    std::vector<float> g;
    for (int i = 0; i < search.places; ++i) {
        const Place place = PlaceOn(a, b, search.from + (search.to - search.from) * i / std::max(1, search.places - 1));
        Profile(place, radius, search.spread, across, g);
        Peaks(g, place, i, radius, darker);
        if (across == cv::Vec3f(0, 0, 0))
            continue;
        for (float& step : g)
            step = -step;
        Peaks(g, place, i, radius, lighter);
    }
    const StraightLine side = LineThrough(a, b);
    const SideFit one = Fitted(darker, side, search), other = Fitted(lighter, side, search);
    const cv::Point2f middle = (a + b) * 0.5f;
    return Merit(other, middle, search) > Merit(one, middle, search) ? other : one;
}

SideEvidence EdgeFinder::Measure(const cv::Point2f& a, const cv::Point2f& b, const EdgeSearch& given) const
{
    EdgeSearch search = given;
    search.tolerance = given.ToleranceFor(static_cast<float>(cv::norm(b - a)));
    const int radius = std::max(2, static_cast<int>(std::lround(search.radius)));
    const cv::Vec3f across = Across(a, b, kNearBand, search);
    const StraightLine side = LineThrough(a, b);
    // Which way the colour changes across the edge is judged from bands
    // either side, which a shadow across the side or a checked desk whose
    // squares are now darker, now lighter than the sheet may mislead: the
    // steps of each way are weighed on their own and the better kept.
    std::array<std::vector<Step>, 2> steps, close;
    std::vector<float> g, closeBy;
    const int near = std::min(radius, static_cast<int>(kNearBand / 2));
    const bool eitherWay = across != cv::Vec3f(0, 0, 0);
    for (int i = 0; i < search.places; ++i) {
        const Place place = PlaceOn(a, b, search.from + (search.to - search.from) * i / std::max(1, search.places - 1));
        Profile(place, radius, search.spread, across, g);
        for (size_t way = 0; way < (eitherWay ? 2u : 1u); ++way) {
            if (way == 1)
                for (float& step : g)
                    step = -step;
            // The side's own steps are looked for among those close to
            // it, the rivals among all: on a checked desk the strongest
            // steps of a wide profile may all be the desk's.
            Peaks(g, place, i, radius, steps[way], kStepsSeen);
            closeBy.assign(g.begin() + (radius - near), g.begin() + (radius + near + 1));
            Peaks(closeBy, place, i, near, close[way], kStepsSeen);
        }
    }
    SideEvidence best;
    for (size_t way = 0; way < (eitherWay ? 2u : 1u); ++way) {
        const SideEvidence evidence = Weigh(side, steps[way], close[way], search);
        if (way == 0 || evidence.support > best.support)
            best = evidence;
    }
    return best;
}

float EdgeFinder::GoesOn(const cv::Point2f& a, const cv::Point2f& b, float reach, float step) const
{
    constexpr int kRadius = 2, kMisses = 2;
    constexpr float kStride = 2.5f;
    const float length = static_cast<float>(cv::norm(b - a));
    if (length < 1)
        return 0;
    std::vector<float> g;
    float last = 0;
    int misses = 0;
    for (float s = kStride; s <= reach && misses < kMisses; s += kStride) {
        Profile(PlaceOn(a, b, 1.0f + s / length), kRadius, 1, cv::Vec3f(0, 0, 0), g);
        if (*std::max_element(g.begin(), g.end()) >= step) {
            last = s;
            misses = 0;
        } else {
            ++misses;
        }
    }
    return last;
}

float EdgeFinder::Overshoot(const cv::Point2f& a, const cv::Point2f& b, float beyond, float contrast) const
{
    constexpr int kPlaces = 6, kRadius = 2;
    EdgeSearch search;
    // A thin line has the same colour either side: its steps of either
    // direction count.
    const cv::Vec3f across = Across(a, b, kNearBand, search);
    if (contrast <= 0)
        return 0;
    int strong = 0;
    std::vector<float> g;
    for (int i = 1; i <= kPlaces; ++i) {
        Profile(PlaceOn(a, b, 1.0f + beyond * i / kPlaces), kRadius, 1, across, g);
        strong += *std::max_element(g.begin(), g.end()) >= kOnwardStep * contrast;
    }
    // A checked or striped desk lined up with the side puts steps on part
    // of its continuation by chance; an edge that goes on puts them on all.
    const float share = static_cast<float>(strong) / kPlaces;
    return std::clamp((share - kChanceOnward) / (1.0f - kChanceOnward), 0.0f, 1.0f);
}

}  // namespace velm::prx
