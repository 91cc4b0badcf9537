// Templates from several presses of one finger.
#include "Minutiae.h"

#include "Alignment.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace velm::finger {
namespace {

// Pixels within which two moved minutiae are taken as one; twice this around a base minutia leaves
// the base's own reading in place.
constexpr float kSamePlace = 9.f;
constexpr float kTurn = 6.28318530718f;

struct Seen {
    Minutia minutia;
    int times = 1;  // presses that show it
};

// Union-find over the presses with path halving. Pairs scoring at least threshold are joined, and
// at the end every entry is set to its root, so equal values mean one group.
std::vector<int> Components(size_t n, const std::vector<std::vector<int>>& scores, int threshold)
{
    std::vector<int> group(n);
    std::iota(group.begin(), group.end(), 0);
    const auto root = [&](int i) {
        while (group[i] != i)
            i = group[i] = group[group[i]];
        return i;
    };
    for (size_t i = 0; i < n; ++i)
        for (size_t j = i + 1; j < n; ++j)
            if (scores[i][j] >= threshold)
                group[root(int(j))] = root(int(i));
    for (size_t i = 0; i < n; ++i)
        group[i] = root(int(i));
    return group;
}

std::vector<std::vector<int>> ScoreMatrix(const std::vector<Features>& presses)
{
    const size_t n = presses.size();
    // The diagonal stays 1000, a press against itself; each off-diagonal pair is compared once and
    // mirrored.
    std::vector<std::vector<int>> scores(n, std::vector<int>(n, 1000));
    for (size_t i = 0; i < n; ++i)
        for (size_t j = i + 1; j < n; ++j)
            scores[i][j] = scores[j][i] = Compare(presses[i], presses[j]);
    return scores;
}

bool Linked(const std::vector<Features>& presses, const std::vector<std::vector<int>>& scores, int threshold)
{
    // No presses, or any press with fewer than kMinUsableMinutiae, is not one finger; a single
    // usable press is.
    if (presses.empty())
        return false;
    for (const Features& f : presses)
        if (f.minutiae.size() < kMinUsableMinutiae)
            return false;
    const auto group = Components(presses.size(), scores, threshold);
    return std::all_of(group.begin(), group.end(), [&](int g) { return g == group[0]; });
}

// Adds the minutiae of `other` that the base lacks, moved onto the base, to
// `extra`; counts the base minutiae it confirms in `confirmed`.
void Collect(const Features& base, const Features& other, std::vector<int>& confirmed, std::vector<Seen>& extra)
{
    // Align(other, base) gives the transform that moves other onto base, and its pairs are (other
    // index, base index).
    const Alignment al = Align(other, base);
    // A press that reaches the base only through a chain of others adds nothing here.
    if (al.score < kMatchThreshold)
        return;
    std::vector<bool> paired(other.minutiae.size());
    for (auto [i, k] : al.pairs) {
        paired[i] = true;
        ++confirmed[k];
    }
    for (size_t i = 0; i < other.minutiae.size(); ++i) {
        if (paired[i])
            continue;
        const Minutia& m = other.minutiae[i];
        const cv::Point2f p = al.transform.Apply(m);
        // Minutiae that land outside the base image are dropped.
        if (p.x < 0 || p.y < 0 || p.x >= base.width || p.y >= base.height)
            continue;
        const bool nearBase = std::any_of(base.minutiae.begin(), base.minutiae.end(), [&](const Minutia& b) {
            return std::hypot(b.x - p.x, b.y - p.y) < 2 * kSamePlace;
        });
        if (nearBase)
            continue;  // disputed there: the base's own reading stays
        Minutia moved = m;
        moved.x = int16_t(std::lround(p.x));
        moved.y = int16_t(std::lround(p.y));
        // Adding four turns keeps the fmod argument positive, since the rotation can be as low as
        // -pi, so the angle lands in [0, 2 pi).
        moved.angle = std::fmod(m.angle + al.transform.rotation + 4 * kTurn, kTurn);
        // A moved minutia within kSamePlace of one already collected counts as another sighting of
        // it, and the entry keeps its first position.
        auto same = std::find_if(extra.begin(), extra.end(), [&](const Seen& s) {
            return std::hypot(float(s.minutia.x - moved.x), float(s.minutia.y - moved.y)) < kSamePlace;
        });
        if (same != extra.end())
            ++same->times;
        else
            extra.push_back({moved, 1});
    }
}

}  // namespace

bool SameFinger(const std::vector<Features>& presses, int threshold)
{
    return Linked(presses, ScoreMatrix(presses), threshold);
}

std::optional<Features> Merge(const std::vector<Features>& presses)
{
    const auto scores = ScoreMatrix(presses);
    if (!Linked(presses, scores, kMatchThreshold))
        return std::nullopt;
    // The best press has the highest row sum of scores; the diagonal adds 1000 to every row alike,
    // and ties keep the first press.
    size_t best = 0;
    long bestSum = -1;
    for (size_t i = 0; i < presses.size(); ++i) {
        const long sum = std::accumulate(scores[i].begin(), scores[i].end(), 0L);
        if (sum > bestSum)
            bestSum = sum, best = i;
    }
    Features out = presses[best];
    std::vector<int> confirmed(out.minutiae.size());
    std::vector<Seen> extra;
    for (size_t i = 0; i < presses.size(); ++i)
        if (i != best)
            Collect(out, presses[i], confirmed, extra);

    const int others = int(presses.size()) - 1;
    for (size_t k = 0; k < out.minutiae.size() && others > 0; ++k) {
        // The weight runs from 0.5, for a minutia no other press confirms, up to 1 when every
        // other press confirms it. With three others and two confirming, 0.83 turns a quality of
        // 90 into 75.
        const float weight = 0.5f + 0.5f * float(confirmed[k]) / float(others);
        out.minutiae[k].quality = uint8_t(std::lround(out.minutiae[k].quality * weight));
    }
    // Minutiae outside the best press, seen by at least two others (or the only other).
    for (const Seen& s : extra) {
        // With only one other press, a single sighting is enough.
        if (s.times < std::min(2, others))
            continue;
        Minutia m = s.minutia;
        // Example: with three others and two sightings, a quality of 80 becomes 80 * 0.5 * 2 / 3,
        // about 27.
        m.quality = uint8_t(std::lround(m.quality * 0.5f * float(s.times) / float(others)));
        out.minutiae.push_back(m);
    }
    // The stable sort restores best quality first and keeps the existing order among equals.
    std::stable_sort(out.minutiae.begin(), out.minutiae.end(),
                     [](const Minutia& a, const Minutia& b) { return a.quality > b.quality; });
    return out;
}

}  // namespace velm::finger
