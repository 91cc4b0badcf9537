#include "QuadRefiner.h"

#include <algorithm>
#include <cmath>

namespace velm::prx {
namespace {

double SideLength(const Quad& quad, size_t i)
{
    return cv::norm(quad[(i + 1) % 4] - quad[i]);
}

// Sides meet at no sharper angle than this (degrees) in any photo from
// above, however slanted.
constexpr double kMinCornerAngle = 30.0;
// How far past a corner the sides are checked for going on, as a part of
// their length.
constexpr float kOvershoot = 0.08f;
// Rivals up to this share of a side's support do not count against it;
// from 1 - kRivalNone of it on, the side counts for nothing.
constexpr double kRivalFree = 0.3;
constexpr double kRivalNone = 0.2;
constexpr int kWidePasses = 3;
// A wide search ending this close (pixels) to an earlier result has found
// it again.
constexpr float kSameOutline = 3.0f;
// After the first wide search, sides with less support than this on
// average are no document's.
constexpr float kHopeless = 0.35f;
// A side with less support than this after the wide search is searched
// for kFarther times as far, up to kFarthest of the shortest side.
constexpr float kWeakSide = 0.5f;
constexpr double kFarther = 2.5;
constexpr double kFarthest = 0.25;
// How far a curled sheet's edge bows off the straight line between its
// corners, as a part of its length.
constexpr float kBow = 0.01f;
// Sides next to a side that go on past its corners for more than kMinBand
// pixels, with steps of at least kGoingOn of their contrast (and at least
// kMinGoingOn), carry the document on.
constexpr float kMinBand = 4.0f;
constexpr float kGoingOn = 0.08f;
constexpr float kMinGoingOn = 6.0f;
// A side this close to the photo's border lies along it: no edge of a
// document, which lies wholly inside the photo.
constexpr float kBorder = 3.0f;
constexpr float kOutside = 0.01f;
// An outline scoring this well is clean.
constexpr double kClean = 0.95;
// The outline around another is looked for from this far (pixels) past
// its sides on, and a side moves where an edge runs along this share of
// it.
constexpr float kAroundGap = 3.0f;
constexpr float kAroundSupport = 0.6f;
// A 58 mm till roll torn off at 32 cm is about as thin as a document gets.
constexpr double kMaxAspect = 7.0;

// A document lies wholly inside the photo: corners further out than
// kOutside of its diagonal belong to lines of the desk.
bool InPhoto(const Quad& quad, cv::Size size)
{
    const float out = kOutside * std::hypot(static_cast<float>(size.width), static_cast<float>(size.height));
    return std::all_of(quad.begin(), quad.end(), [&](const cv::Point2f& p) {
        return p.x >= -out && p.y >= -out && p.x <= size.width - 1 + out && p.y <= size.height - 1 + out;
    });
}

// No document is thinner than a till receipt: longer outlines are pens
// and rulers.
bool Proportionate(const Quad& quad)
{
    double shortest = SideLength(quad, 0), longest = shortest;
    for (size_t i = 1; i < 4; ++i) {
        shortest = std::min(shortest, SideLength(quad, i));
        longest = std::max(longest, SideLength(quad, i));
    }
    return longest <= kMaxAspect * shortest;
}

bool AlongBorder(const cv::Point2f& a, const cv::Point2f& b, cv::Size size)
{
    const float right = size.width - 1.0f - kBorder, bottom = size.height - 1.0f - kBorder;
    return (a.x < kBorder && b.x < kBorder) || (a.y < kBorder && b.y < kBorder) || (a.x > right && b.x > right) ||
           (a.y > bottom && b.y > bottom);
}

float MeanSupport(const QuadFit& fit)
{
    float sum = 0;
    for (const SideFit& side : fit.sides)
        sum += side.found ? side.support : 0.0f;
    return sum / 4;
}

}  // namespace

std::optional<QuadFit> QuadRefiner::Settle(const Quad& start, const EdgeSearch& search) const
{
    return SettleSides(start, {search, search, search, search});
}

std::optional<QuadFit> QuadRefiner::SettleSides(const Quad& start, const std::array<EdgeSearch, 4>& searches) const
{
    QuadFit fit;
    std::array<StraightLine, 4> lines;
    float reach = 0;
    for (size_t i = 0; i < 4; ++i) {
        fit.sides[i] = finder_.FitSide(start[i], start[(i + 1) % 4], searches[i]);
        lines[i] = fit.sides[i].found ? fit.sides[i].line : LineThrough(start[i], start[(i + 1) % 4]);
        reach = std::max(reach, searches[i].radius);
    }
    const auto quad = QuadFromSides(lines);
    if (!quad || !IsPlausibleQuad(*quad, kMinCornerAngle) || CornerDistance(*quad, start) > 3 * reach + 2)
        return std::nullopt;
    fit.quad = *quad;
    return fit;
}

// Sides the wide search found little of are searched for once more,
// further out and in: a rough outline from a region that lost the sheet's
// margin to the desk's stripes lies well inside the sheet's edge.
std::optional<QuadFit> QuadRefiner::Reach(const QuadFit& fit, const EdgeSearch& wide, double shortest) const
{
    std::array<EdgeSearch, 4> searches{wide, wide, wide, wide};
    bool any = false;
    for (size_t i = 0; i < 4; ++i)
        if (!fit.sides[i].found || fit.sides[i].support < kWeakSide) {
            searches[i].radius = static_cast<float>(std::min(kFarther * wide.radius, kFarthest * shortest));
            any = true;
        }
    if (!any)
        return std::nullopt;
    return SettleSides(fit.quad, searches);
}

std::optional<QuadFit> QuadRefiner::Refine(const Quad& start, const std::vector<Quad>& settled) const
{
    double shortest = SideLength(start, 0);
    for (size_t i = 1; i < 4; ++i)
        shortest = std::min(shortest, SideLength(start, i));
    EdgeSearch wide;
    wide.radius = static_cast<float>(std::clamp(0.08 * shortest, 4.0, 32.0));
    wide.places = 16;
    std::optional<QuadFit> fit;
    Quad quad = start;
    // Far-off corners come closer with every wide search.
    for (int pass = 0; pass < kWidePasses; ++pass) {
        auto moved = Settle(quad, wide);
        if (!moved)
            break;
        const float shift = CornerDistance(moved->quad, quad);
        if (pass == 0 &&
            (MeanSupport(*moved) < kHopeless || std::any_of(settled.begin(), settled.end(), [&](const Quad& known) {
                 return AlignedCornerDistance(known, moved->quad) < kSameOutline;
             })))
            return std::nullopt;
        fit = moved;
        quad = moved->quad;
        if (shift < 0.25f * wide.radius)
            break;
    }
    if (!fit)
        return std::nullopt;
    if (auto further = Reach(*fit, wide, shortest))
        fit = further;
    return SettleClose(*fit);
}

std::optional<QuadFit> QuadRefiner::SettleClose(const QuadFit& rough) const
{
    // Settled close by without and with the tolerance of a curled sheet's
    // bowing edge: on a flat sheet the wider tolerance may take in a
    // shadow's or the desk's steps beside the edge and pull the side off
    // it. The one that looks more like a document's outline is kept; a
    // flat sheet's clean outline needs no second try.
    EdgeSearch close;
    close.radius = 4;
    close.places = 32;
    close.tolerance = 1.2f;
    std::optional<QuadFit> best;
    for (const float bow : {0.0f, kBow}) {
        close.bow = bow;
        auto closer = Settle(rough.quad, close);
        if (!closer)
            continue;
        Score(*closer);
        if (!best || closer->score > best->score)
            best = closer;
        if (best->score >= kClean)
            break;
    }
    if (best)
        return best;
    QuadFit fit = rough;
    Score(fit);
    return fit;
}

std::optional<QuadFit> QuadRefiner::Extend(const QuadFit& fit, float reach, int only) const
{
    Quad quad = fit.quad;
    bool moved = false;
    for (size_t i = 0; i < 4; ++i) {
        if (only >= 0 && static_cast<size_t>(only) != i)
            continue;
        const cv::Point2f before = quad[(i + 3) % 4], a = quad[i], b = quad[(i + 1) % 4], after = quad[(i + 2) % 4];
        const float depth = static_cast<float>(std::min(cv::norm(a - before), cv::norm(b - after)));
        const float step = std::max(
            kMinGoingOn, kGoingOn * std::min(fit.sides[(i + 3) % 4].contrast, fit.sides[(i + 1) % 4].contrast));
        const float onBefore = finder_.GoesOn(before, a, reach * depth, step);
        const float onAfter = finder_.GoesOn(after, b, reach * depth, step);
        if (std::min(onBefore, onAfter) < kMinBand)
            continue;
        // The side where the two end, settled on the edge there.
        const cv::Point2f from = a + LineThrough(before, a).direction * onBefore;
        const cv::Point2f to = b + LineThrough(after, b).direction * onAfter;
        EdgeSearch search;
        search.radius = std::max(8.0f, 0.3f * std::max(onBefore, onAfter));
        const SideFit side = finder_.FitSide(from, to, search);
        std::array<StraightLine, 4> lines;
        for (size_t k = 0; k < 4; ++k)
            lines[k] = LineThrough(quad[k], quad[(k + 1) % 4]);
        lines[i] = side.found ? side.line : LineThrough(from, to);
        if (const auto wider = QuadFromSides(lines); wider && IsPlausibleQuad(*wider, kMinCornerAngle)) {
            quad = *wider;
            moved = true;
        }
    }
    if (!moved)
        return std::nullopt;
    QuadFit wider = fit;
    wider.quad = quad;
    return SettleClose(wider);
}

std::optional<QuadFit> QuadRefiner::Around(const QuadFit& fit, float reach) const
{
    double shortest = SideLength(fit.quad, 0);
    for (size_t i = 1; i < 4; ++i)
        shortest = std::min(shortest, SideLength(fit.quad, i));
    const float depth = static_cast<float>(reach * shortest);
    if (depth < 2 * kAroundGap)
        return std::nullopt;
    // Each side's search band lies wholly outside it, from just past the
    // side's own line on.
    std::array<StraightLine, 4> lines;
    int moved = 0;
    for (size_t i = 0; i < 4; ++i) {
        const cv::Point2f a = fit.quad[i], b = fit.quad[(i + 1) % 4];
        const StraightLine side = LineThrough(a, b);
        const cv::Point2f out = -side.InwardNormal() * (kAroundGap + depth / 2);
        EdgeSearch search;
        search.radius = depth / 2;
        search.places = 16;
        const SideFit found = finder_.FitSide(a + out, b + out, search);
        const bool edge = found.found && found.support >= kAroundSupport;
        lines[i] = edge ? found.line : side;
        moved += edge;
    }
    const auto quad = QuadFromSides(lines);
    if (moved == 0 || !quad || !IsPlausibleQuad(*quad, kMinCornerAngle))
        return std::nullopt;
    QuadFit around = fit;
    around.quad = *quad;
    return SettleClose(around);
}

void QuadRefiner::Score(QuadFit& fit, bool deskLines) const
{
    double sum = 0, least = 1;
    std::array<float, 4> onwards{}, backwards{};
    for (size_t i = 0; i < 4; ++i) {
        const cv::Point2f a = fit.quad[i], b = fit.quad[(i + 1) % 4];
        EdgeSearch search;
        search.radius = static_cast<float>(std::clamp(0.05 * cv::norm(b - a), 6.0, 16.0));
        search.places = 24;
        const SideEvidence side = fit.evidence[i] = finder_.Measure(a, b, search);
        // Steps beside the side as often as on it: a line of the desk's
        // texture, not the edge of a document.
        const double rival = deskLines ? side.rival : 0.0;
        const double alone = std::clamp(
            (1.0 - rival / std::max(side.support, 0.01f) - kRivalFree) / (1.0 - kRivalFree - kRivalNone), 0.0, 1.0);
        const double quality = AlongBorder(a, b, finder_.Size()) ? 0.0 : side.support * alone;
        sum += quality;
        least = std::min(least, quality);
        if (deskLines) {
            onwards[i] = finder_.Overshoot(a, b, kOvershoot, side.contrast);
            backwards[i] = finder_.Overshoot(b, a, kOvershoot, side.contrast);
        }
    }
    // A corner one of whose sides goes on past it is no corner of a
    // document: the quadrilateral is part of something larger.
    double corners = 1;
    for (size_t i = 0; i < 4; ++i) {
        fit.overshoot[i] = std::max(onwards[(i + 3) % 4], backwards[i]);
        corners *= 1.0 - 0.5 * fit.overshoot[i];
    }
    fit.score =
        InPhoto(fit.quad, finder_.Size()) && Proportionate(fit.quad) ? sum / 4 * std::sqrt(least) * corners : 0.0;
}

}  // namespace velm::prx
