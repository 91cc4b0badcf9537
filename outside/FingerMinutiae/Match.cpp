// Comparing minutiae sets: every minutia is described by its neighbours as
// it sees them (distance, bearing and direction relative to its own), which
// no rotation or shift changes. Minutiae whose neighbourhoods agree propose
// an alignment; the one under which most minutiae of both prints coincide
// wins, and the score sets those against the minutiae of the overlap.
#include "Minutiae.h"

#include "Alignment.h"

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

namespace velm::finger {
namespace {

constexpr float kPi = 3.14159265358979f;
constexpr size_t kNeighbours = 8;
constexpr float kNeighbourReach = 100.f;
// Only the seeds with the most agreeing neighbours, at most this many, are fitted and scored.
constexpr size_t kAlignmentsTried = 24;
constexpr float kPairDistance = 8.f;
constexpr float kPairAngle = 0.3f;
constexpr float kOverlapMargin = 0.f;
// Overlap counts below this are raised to it, so a small overlap holding a few chance pairs cannot
// score high.
constexpr float kMinOverlapCount = 16.f;
constexpr float kOtherKindWeight = 0.5f;

float AngleGap(float a, float b)
{
    return std::fabs(std::remainder(a - b, 2 * kPi));
}

struct Neighbour {
    int index;
    float distance, bearing, turn;  // bearing and turn relative to the minutia's own direction
};

// For each minutia, up to kNeighbours others within kNeighbourReach pixels. Bearing is the
// direction to the neighbour and turn is the neighbour's direction, both minus the minutia's own
// angle and wrapped to [-pi, pi], so the lists do not change when the print is rotated or shifted.
// Example: a minutia at (0, 0) with angle pi/2 sees one at (10, 0) with angle pi/2 at bearing
// -pi/2 and turn 0.
std::vector<std::vector<Neighbour>> Neighbourhoods(const std::vector<Minutia>& ms)
{
    std::vector<std::vector<Neighbour>> all(ms.size());
    for (size_t i = 0; i < ms.size(); ++i) {
        auto& list = all[i];
        for (size_t j = 0; j < ms.size(); ++j) {
            if (i == j)
                continue;
            const float dx = float(ms[j].x - ms[i].x), dy = float(ms[j].y - ms[i].y);
            const float d = std::hypot(dx, dy);
            if (d > kNeighbourReach)
                continue;
            list.push_back({int(j), d, std::remainder(std::atan2(dy, dx) - ms[i].angle, 2 * kPi),
                            std::remainder(ms[j].angle - ms[i].angle, 2 * kPi)});
        }
        // Sorted by distance before cutting to kNeighbours, so the nearest are kept; a minutia
        // with no one within reach gets an empty list and can seed nothing in Align.
        std::sort(list.begin(), list.end(),
                  [](const Neighbour& a, const Neighbour& b) { return a.distance < b.distance; });
        if (list.size() > kNeighbours)
            list.resize(kNeighbours);
    }
    return all;
}

// Neighbours of two minutiae that agree, as index pairs of the two sets.
std::vector<std::pair<int, int>> AgreeingNeighbours(const std::vector<Neighbour>& a, const std::vector<Neighbour>& b)
{
    std::vector<std::pair<int, int>> pairs;
    std::vector<bool> used(b.size());
    // Greedy: each neighbour of a takes the cheapest still-unused neighbour of b, so the pairs are
    // one-to-one but depend on a's nearest-first order.
    for (const Neighbour& na : a) {
        int best = -1;
        float bestCost = 1e9f;
        for (size_t k = 0; k < b.size(); ++k) {
            if (used[k])
                continue;
            const Neighbour& nb = b[k];
            const float dd = std::fabs(na.distance - nb.distance);
            const float db = AngleGap(na.bearing, nb.bearing), dt = AngleGap(na.turn, nb.turn);
            // The distance tolerance grows with distance, 8 px plus 5%, for example 11 px at a
            // distance of 60 px.
            if (dd > 8.f + 0.05f * na.distance || db > 0.35f || dt > 0.45f)
                continue;
            // Each gap is scaled by its limit, so the cost lies in [0, 3]; gaps of 4 px, 0.1 and
            // 0.2 cost 0.5 + 0.29 + 0.44 = 1.23.
            const float cost = dd / 8.f + db / 0.35f + dt / 0.45f;
            if (cost < bestCost)
                bestCost = cost, best = int(k);
        }
        if (best >= 0) {
            used[best] = true;
            pairs.emplace_back(na.index, b[best].index);
        }
    }
    return pairs;
}

// The rotation and shift taking the first points onto the second in the
// least-squares sense.
Transform FitRigid(const std::vector<Minutia>& a, const std::vector<Minutia>& b,
                   const std::vector<std::pair<int, int>>& pairs)
{
    // Divides by the pair count, so at least one pair is needed; Align only calls it with three or
    // more.
    cv::Point2f ca{0, 0}, cb{0, 0};
    for (auto [i, k] : pairs) {
        ca += cv::Point2f(a[i].x, a[i].y);
        cb += cv::Point2f(b[k].x, b[k].y);
    }
    ca *= 1.f / pairs.size();
    cb *= 1.f / pairs.size();
    float sxx = 0, sxy = 0;
    for (auto [i, k] : pairs) {
        const cv::Point2f pa = cv::Point2f(a[i].x, a[i].y) - ca, pb = cv::Point2f(b[k].x, b[k].y) - cb;
        // Sums of the dot and cross products of the centred points; their atan2 is the rotation
        // that best lines up the two point clouds, with no scaling.
        sxx += pa.x * pb.x + pa.y * pb.y;
        sxy += pa.x * pb.y - pa.y * pb.x;
    }
    Transform t;
    t.rotation = std::atan2(sxy, sxx);
    const float c = std::cos(t.rotation), s = std::sin(t.rotation);
    // The shift takes the rotated centroid of a onto the centroid of b.
    t.shift = cb - cv::Point2f(c * ca.x - s * ca.y, s * ca.x + c * ca.y);
    return t;
}

// One-to-one pairs of minutiae that coincide under the transform, closest first.
std::vector<std::pair<int, int>> PairUnder(const Transform& t, const std::vector<Minutia>& a,
                                           const std::vector<Minutia>& b)
{
    struct Near {
        float cost;
        int i, k;
    };
    std::vector<Near> near;
    // Every candidate pair within kPairDistance pixels and kPairAngle radians, after moving a into
    // b's frame, is listed with a cost in [0, 2].
    for (size_t i = 0; i < a.size(); ++i) {
        const cv::Point2f p = t.Apply(a[i]);
        const float angle = a[i].angle + t.rotation;
        for (size_t k = 0; k < b.size(); ++k) {
            const float d = std::hypot(p.x - b[k].x, p.y - b[k].y);
            if (d > kPairDistance)
                continue;
            const float da = AngleGap(angle, b[k].angle);
            if (da > kPairAngle)
                continue;
            near.push_back({d / kPairDistance + da / kPairAngle, int(i), int(k)});
        }
    }
    // Taking the cheapest pairs first and skipping minutiae already used gives a greedy one-to-one
    // matching.
    std::sort(near.begin(), near.end(), [](const Near& x, const Near& y) { return x.cost < y.cost; });
    std::vector<bool> usedA(a.size()), usedB(b.size());
    std::vector<std::pair<int, int>> pairs;
    for (const Near& n : near) {
        if (usedA[n.i] || usedB[n.k])
            continue;
        usedA[n.i] = usedB[n.k] = true;
        pairs.emplace_back(n.i, n.k);
    }
    return pairs;
}

// Fewer than three points have no area, so the hull stays empty.
std::vector<cv::Point2f> Hull(const std::vector<cv::Point2f>& points)
{
    std::vector<cv::Point2f> hull;
    if (points.size() >= 3)
        cv::convexHull(points, hull);
    return hull;
}

int CountInside(const std::vector<cv::Point2f>& hull, const std::vector<cv::Point2f>& points)
{
    // Without a hull (fewer than three points on the other side), every point is counted as
    // overlapping.
    if (hull.size() < 3)
        return int(points.size());
    int n = 0;
    for (const cv::Point2f& p : points)
        n += cv::pointPolygonTest(hull, p, true) > -kOverlapMargin;
    return n;
}

// The score of an alignment: pairs squared over the minutiae each print has
// where the other one also is.
int ScoreOf(const Transform& t, const std::vector<Minutia>& a, const std::vector<Minutia>& b,
            const std::vector<std::pair<int, int>>& paired)
{
    // Fewer than three pairs score zero, as too few to tell a match from chance.
    if (paired.size() < 3)
        return 0;
    // An ending read as a bifurcation (a dry or a heavy press) counts less.
    float pairs = 0;
    for (auto [i, k] : paired)
        pairs += a[i].kind == b[k].kind ? 1.f : kOtherKindWeight;
    std::vector<cv::Point2f> pa, pb;
    for (const Minutia& m : a)
        pa.push_back(t.Apply(m));
    for (const Minutia& m : b)
        pb.emplace_back(m.x, m.y);
    // Only minutiae lying in the other print's hull count against the pairs, so partial overlap is
    // not punished, and each count is floored at kMinOverlapCount. Example: 12 same-kind pairs
    // with 20 and 30 minutiae in the overlap give 144 / 600 = 0.24, a score of 240. 10 pairs with
    // only 10 minutiae inside on each side give 100 / 256, a score of 391.
    const float inA = std::max<float>(kMinOverlapCount, CountInside(Hull(pb), pa));
    const float inB = std::max<float>(kMinOverlapCount, CountInside(Hull(pa), pb));
    const float share = float(pairs) * float(pairs) / (inA * inB);
    return std::clamp(int(std::lround(1000 * share)), 0, 1000);
}

}  // namespace

cv::Point2f Transform::Apply(const Minutia& m) const
{
    const float c = std::cos(rotation), s = std::sin(rotation);
    return {c * m.x - s * m.y + shift.x, s * m.x + c * m.y + shift.y};
}

// Every pair (i, k) whose neighbourhoods agree in at least two neighbours becomes a seed: those
// pairs plus (i, k) itself. The seeds with the most pairs are fitted. Each fit is widened to all
// minutiae that coincide under it, refitted, re-paired and scored. The highest score wins, ties
// keep the earlier seed, and the transform maps a onto b. Fewer than three minutiae on either side
// return best untouched.
Alignment Align(const Features& fa, const Features& fb)
{
    Alignment best;
    const auto& a = fa.minutiae;
    const auto& b = fb.minutiae;
    if (a.size() < 3 || b.size() < 3)
        return best;
    const auto na = Neighbourhoods(a), nb = Neighbourhoods(b);
    struct Seed {
        std::vector<std::pair<int, int>> pairs;
    };
    std::vector<Seed> seeds;
    for (size_t i = 0; i < a.size(); ++i) {
        for (size_t k = 0; k < b.size(); ++k) {
            auto agree = AgreeingNeighbours(na[i], nb[k]);
            if (agree.size() < 2)
                continue;
            agree.emplace_back(int(i), int(k));
            seeds.push_back({std::move(agree)});
        }
    }
    std::sort(seeds.begin(), seeds.end(), [](const Seed& x, const Seed& y) { return x.pairs.size() > y.pairs.size(); });
    if (seeds.size() > kAlignmentsTried)
        seeds.resize(kAlignmentsTried);
    for (const Seed& seed : seeds) {
        Transform t = FitRigid(a, b, seed.pairs);
        auto pairs = PairUnder(t, a, b);
        // The refit uses every coinciding pair rather than a few neighbours, which tightens the
        // transform; with fewer than three pairs the first fit is kept.
        if (pairs.size() >= 3) {
            t = FitRigid(a, b, pairs);
            pairs = PairUnder(t, a, b);
        }
        const int score = ScoreOf(t, a, b, pairs);
        if (score > best.score)
            best = {score, t, std::move(pairs)};
    }
    return best;
}

int Compare(const Features& a, const Features& b)
{
    // The same order either way round, so the score is symmetric.
    const auto key = [](const Features& f) {
        return std::make_tuple(f.minutiae.size(), f.width, f.height, f.minutiae.empty() ? 0 : f.minutiae[0].x,
                               f.minutiae.empty() ? 0 : f.minutiae[0].y);
    };
    // Ordering by count, image size and first minutia decides which side is aligned onto the
    // other; equal keys keep the given order.
    return key(a) <= key(b) ? Align(a, b).score : Align(b, a).score;
}

}  // namespace velm::finger
