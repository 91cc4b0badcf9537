#include "DocumentSearch.h"

#include "EdgeLines.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace velm::prx {
namespace {

// Outlines are searched on a reduced copy: sheet edges are long straight
// lines that survive the reduction, while paper texture and print do not.
constexpr int kWorkingSide = 800;
// Quadrilaterals of edge lines tried.
constexpr size_t kGreyLines = 28;
// Lines looked through for those of no texture of the desk.
constexpr size_t kAllLines = 120;
// Quadrilaterals of two opposite lines tried.
constexpr size_t kLinePairs = 6;
constexpr size_t kCueLines = 20;
constexpr size_t kLineQuads = 16;
// Outlines around the worthiest this many fits are looked for, no
// further out than this share of their shorter sides; one this close
// (reduced pixels) to an outline fitted before is that one.
constexpr size_t kSurrounded = 3;
constexpr float kAroundReach = 0.15f;
constexpr float kSameOutline = 3.0f;
// Below this score a quadrilateral is not taken for a document's outline.
constexpr double kMinScore = 0.3;
// An outline pushed out past print reaching its edge replaces it if it
// fits at least kWiderScore as well and covers at least kWiderArea times
// its area; one hardly larger only if it fits better.
constexpr double kWiderScore = 0.85;
constexpr double kWiderArea = 1.05;
// How far (part of the sides' length) a band printed to the edge is looked
// for, in turn.
constexpr float kBandReach[] = {0.35f, 0.175f};
// Larger outlines win over smaller ones that fit about as well.
constexpr double kAreaWeight = 0.25;
// An outline this much larger than another, around it with a margin of
// at least kClearInside (reduced pixels), and fitting at least this part
// as well, encloses it.
constexpr double kEnclosingArea = 1.04;
constexpr float kClearInside = 4.0f;
// A sheet found on its own replaces its part short of a band printed to
// its edge fitting at least this part as well (a card's dark band along
// its edge, whose light part fits beyond doubt).
constexpr double kWholeScore = 0.87;
// The faintest side of an outline whose sides are alike has at least
// this share of the middle two's contrast.
constexpr float kEvenContrast = 0.4f;
// A corner this far (reduced pixels) outside a side lies on it.
constexpr float kOnSide = 2.0f;
constexpr double kEnclosingScore = 0.4;
// A side whose edge goes on past a corner at this many places of those
// looked at (QuadFit::overshoot) runs on.
constexpr float kRunsOn = 0.9f;
// A closed outline within one running on past a corner, fitting at least
// this part as well, is the document rather than it.
constexpr double kWithinRunOn = 0.8;
// A side with this support and no rival beside it is clean; an outline
// missing a document's score may yet have three such sides and no
// corner with a side going on past it by more than kNearMissOnward.
constexpr float kCleanSupport = 0.9f;
constexpr float kCleanRival = 0.2f;
constexpr float kNearMissOnward = 0.5f;
// An outline with the colourless paper's region (its convex hull) inside,
// no side further than kPaperGap (reduced pixels) from it nor further off
// it at one end than at the other by more than kPaperAskew, is the sheet's
// where its sides, moved in onto the region, enclose it with at least
// kPaperShaped of their area: print near an edge may open a notch in the
// region, but the square of the checks it lies on is larger.
constexpr double kPaperShaped = 0.85;
constexpr double kPaperInside = 0.97;
constexpr float kPaperGap = 12.0f;
constexpr float kPaperAskew = 8.0f;
// How far (reduced pixels) the sheet's edge is looked for off the
// region's: less than a row of checks.
constexpr float kPaperSearch = 3.0f;
// A region over more than this share of the photo leaves no desk to tell
// a sheet by.
constexpr double kMaxRegion = 0.9;
// Colours this close to the desk's (summed channel differences) are desk.
constexpr uint8_t kDeskLike = 40;
constexpr int kBusyDesk = 80;
// The desk's spread: the ninth decile of its distances.
constexpr double kDeskSpreadShare = 0.9;
// Separate objects overlap by no more than this share of the smaller.
constexpr double kMaxOverlap = 0.2;
// An outline covering this share of the largest region's area is as large
// as it (the region may take in a shadow or a pen beside the sheet).
constexpr double kLargestRegionShare = 0.75;

void AddDistinct(std::vector<Quad>& quads, const Quad& quad, float apart)
{
    for (const Quad& known : quads)
        if (AlignedCornerDistance(known, quad) < apart)
            return;
    quads.push_back(quad);
}

// A line another cue found already is kept once.
void AddDistinctLine(std::vector<EdgeLine>& lines, EdgeLine line)
{
    const auto& span = line.spans.front();
    const cv::Point2f middle = line.line.point + line.line.direction * (0.5f * (span.first + span.second));
    for (const EdgeLine& known : lines)
        if (std::abs(known.line.Inward(middle)) < 3.0f &&
            std::abs(known.line.direction.dot(line.line.InwardNormal())) < 0.05f)
            return;
    lines.push_back(std::move(line));
}

// Every corner of inner clear inside every side of outer: print on a
// sheet keeps a margin to its edges. An outline sharing a side with a
// larger one is not inside it but part of it.
bool ClearInside(const Quad& inner, const Quad& outer)
{
    for (size_t i = 0; i < 4; ++i) {
        const StraightLine side = LineThrough(outer[i], outer[(i + 1) % 4]);
        for (const cv::Point2f& corner : inner)
            if (side.Inward(corner) < kClearInside)
                return false;
    }
    return true;
}

// An outline one of whose sides runs on past a corner (a square of a
// cutting mat's grid) is part of something larger, no sheet: what lies
// inside it is not its print.
bool Closed(const QuadFit& fit)
{
    return std::all_of(fit.overshoot.begin(), fit.overshoot.end(), [](float o) { return o < kRunsOn; });
}

// Every corner of inner inside outer or on its sides.
bool Within(const Quad& inner, const Quad& outer)
{
    for (size_t i = 0; i < 4; ++i) {
        const StraightLine side = LineThrough(outer[i], outer[(i + 1) % 4]);
        for (const cv::Point2f& corner : inner)
            if (side.Inward(corner) < -kOnSide)
                return false;
    }
    return true;
}

// Sides alike in contrast, as a document's against one desk are: no side
// far fainter than the middle two (the desk's grain taken for an edge).
bool EvenSides(const QuadFit& fit)
{
    std::array<float, 4> contrasts;
    for (size_t i = 0; i < 4; ++i)
        contrasts[i] = fit.evidence[i].contrast;
    std::sort(contrasts.begin(), contrasts.end());
    return contrasts[0] >= kEvenContrast * 0.5f * (contrasts[1] + contrasts[2]);
}

// Whether inner shares three sides with outer (lies on their lines): the
// part of a sheet short of a band printed along its fourth.
bool ThreeSidesShared(const Quad& inner, const Quad& outer)
{
    int shared = 0;
    for (size_t i = 0; i < 4; ++i)
        for (size_t k = 0; k < 4; ++k) {
            const StraightLine side = LineThrough(outer[k], outer[(k + 1) % 4]);
            if (std::abs(side.Inward(inner[i])) <= kOnSide && std::abs(side.Inward(inner[(i + 1) % 4])) <= kOnSide) {
                ++shared;
                break;
            }
        }
    return shared >= 3;
}

// Three clean sides, every corner closed and inside the photo.
bool NearlyDocument(const QuadFit& fit, const cv::Size& size)
{
    const int clean =
        static_cast<int>(std::count_if(fit.evidence.begin(), fit.evidence.end(), [](const SideEvidence& e) {
            return e.support >= kCleanSupport && e.rival <= kCleanRival;
        }));
    const cv::Rect2f inside(0, 0, static_cast<float>(size.width), static_cast<float>(size.height));
    return clean >= 3 &&
           std::all_of(fit.overshoot.begin(), fit.overshoot.end(), [](float o) { return o < kNearMissOnward; }) &&
           std::all_of(fit.quad.begin(), fit.quad.end(), [&](const cv::Point2f& p) { return inside.contains(p); });
}

bool InsideAnother(const QuadFit& fit, const std::vector<QuadFit>& fits)
{
    return std::any_of(fits.begin(), fits.end(), [&](const QuadFit& other) {
        if (!Closed(other))
            return false;
        // Print on a sheet; or the sheet's part short of a band printed
        // to its edge, which the whole sheet, found on its own, replaces
        // as a widened fit would (see Widened), but only fitting nearly as
        // well: a paper under the sheet's edge makes such an outline too.
        return (QuadArea(other.quad) > kEnclosingArea * QuadArea(fit.quad) &&
                other.score >= kEnclosingScore * fit.score && ClearInside(fit.quad, other.quad)) ||
               (QuadArea(other.quad) >= kWiderArea * QuadArea(fit.quad) && other.score >= kWholeScore * fit.score &&
                EvenSides(other) && ThreeSidesShared(fit.quad, other.quad) && Within(fit.quad, other.quad));
    });
}

// Each side of quad moved in to the nearest point of the convex region
// inside it; nothing where a side lies further than kPaperGap off it or
// runs askew to it (further off at one end than at the other).
std::optional<Quad> MovedOnto(const Quad& quad, const std::vector<cv::Point2f>& region)
{
    std::array<StraightLine, 4> sides;
    for (size_t i = 0; i < 4; ++i) {
        sides[i] = LineThrough(quad[i], quad[(i + 1) % 4]);
        const float half = 0.5f * static_cast<float>(cv::norm(quad[(i + 1) % 4] - quad[i]));
        std::array<float, 2> gaps{std::numeric_limits<float>::max(), std::numeric_limits<float>::max()};
        for (const cv::Point2f& point : region) {
            const size_t end = (point - quad[i]).dot(sides[i].direction) < half ? 0 : 1;
            gaps[end] = std::min(gaps[end], sides[i].Inward(point));
        }
        if (std::max(gaps[0], gaps[1]) > kPaperGap || std::abs(gaps[0] - gaps[1]) > kPaperAskew)
            return std::nullopt;
        sides[i].point += sides[i].InwardNormal() * std::max(0.0f, std::min(gaps[0], gaps[1]));
    }
    return QuadFromSides(sides);
}

}  // namespace

double Overlap(const Quad& a, const Quad& b)
{
    std::vector<cv::Point2f> meet;
    const double common = cv::intersectConvexConvex(std::vector<cv::Point2f>(a.begin(), a.end()),
                                                    std::vector<cv::Point2f>(b.begin(), b.end()), meet, true);
    return common / std::max(1e-9, std::min(QuadArea(a), QuadArea(b)));
}

DocumentSearch::DocumentSearch(const cv::Mat& bgr)
    : image_(bgr, kWorkingSide),
      deskDistance_(DeskDistance(image_.Bgr())),
      whiteness_(Whiteness(image_.Bgr())),
      deskSpread_(DeskSpread(deskDistance_, kDeskSpreadShare))
{
}

std::vector<Quad> DocumentSearch::Candidates(double minShare, size_t regionsPerCue)
{
    const double minArea = minShare * image_.Area();
    std::vector<Quad> found;
    switch (calls_++) {
    case 0:
        found = RegionCandidates(minArea, regionsPerCue);
        break;
    case 1:
        found = LineCandidates(minArea, false);
        break;
    case 2:
        found = LineCandidates(minArea, true);
        break;
    case 3: {
        const std::vector<EdgeLine> lines = WithoutTexture(GreyLines(), kGreyLines);
        found = QuadsFromLines(lines, image_.Size(), minArea, kLineQuads);
        for (const Quad& quad : QuadsFromPairs(lines, minArea, kLinePairs))
            found.push_back(quad);
        break;
    }
    default:
        break;
    }
    return Fresh(found);
}

std::vector<Quad> DocumentSearch::SmoothCandidates(double minShare, size_t perCue)
{
    // Smooth regions apart from the desk around them (a plain desk is one
    // of them).
    std::vector<Quad> found;
    AddRegionQuads(SmoothRegions(image_.Grey()), minShare * image_.Area(), perCue, found, kMaxRegion * image_.Area());
    return Fresh(found);
}

std::vector<Quad> DocumentSearch::Fresh(const std::vector<Quad>& found)
{
    const float apart =
        0.01f * std::hypot(static_cast<float>(image_.Size().width), static_cast<float>(image_.Size().height));
    std::vector<Quad> fresh;
    for (const Quad& quad : found) {
        const size_t before = offered_.size();
        AddDistinct(offered_, quad, apart);
        if (offered_.size() > before)
            fresh.push_back(quad);
    }
    return fresh;
}

std::vector<Quad> DocumentSearch::RegionCandidates(double minArea, size_t perCue)
{
    std::vector<Quad> quads;
    const std::vector<cv::Mat> masks = ForegroundMasks(image_, deskDistance_, whiteness_);
    for (const cv::Mat& mask : masks) {
        std::vector<Outline> outlines =
            AddRegionQuads(mask, minArea, perCue, quads, std::numeric_limits<double>::max());
        if (largest_.empty() && !outlines.empty() && cv::contourArea(outlines.front()) <= kMaxRegion * image_.Area())
            largest_ = outlines.front();
        // The colourless paper's mask comes last.
        if (&mask == &masks.back())
            paper_ = std::move(outlines);
    }
    return quads;
}

std::vector<Outline> DocumentSearch::AddRegionQuads(const cv::Mat& mask, double minArea, size_t perCue,
                                                    std::vector<Quad>& quads, double maxArea)
{
    std::vector<Outline> outlines = Outlines(mask, minArea);
    size_t taken = 0;
    for (size_t i = 0; i < outlines.size() && taken < perCue; ++i) {
        if (cv::contourArea(outlines[i]) > maxArea)
            continue;
        if (auto corners = FourCorners(outlines[i]))
            quads.push_back(*corners);
        quads.push_back(RectangleAround(outlines[i]));
        ++taken;
    }
    return outlines;
}

const std::vector<EdgeLine>& DocumentSearch::GreyLines()
{
    if (!greyLinesFound_) {
        const float minLength = 0.04f * std::max(image_.Size().width, image_.Size().height);
        greyLines_ = FindEdgeLines(image_.Grey(), minLength, kAllLines);
        greyLinesFound_ = true;
    }
    return greyLines_;
}

std::vector<Quad> DocumentSearch::LineCandidates(double minArea, bool allCues)
{
    // Edges in grey; then also in how unlike the desk things are (a red
    // card on a brown desk may be as bright as the desk) and in whiteness
    // (a page on a striped mat).
    const float minLength = 0.04f * std::max(image_.Size().width, image_.Size().height);
    const std::vector<EdgeLine>& grey = GreyLines();
    std::vector<EdgeLine> lines(grey.begin(), grey.begin() + std::min(kGreyLines, grey.size()));
    if (allCues)
        for (const cv::Mat* cue : {&deskDistance_, &whiteness_})
            for (EdgeLine& line : FindEdgeLines(*cue, minLength, kCueLines))
                AddDistinctLine(lines, std::move(line));
    return QuadsFromLines(lines, image_.Size(), minArea, kLineQuads);
}

std::vector<QuadFit> DocumentSearch::Fits(const std::vector<Quad>& candidates)
{
    const EdgeFinder finder(image_.Colours());
    const QuadRefiner refiner(finder);
    std::vector<QuadFit> fits;
    for (const Quad& candidate : candidates) {
        auto fit = refiner.Refine(candidate, settled_);
        if (!fit)
            continue;
        settled_.push_back(fit->quad);
        // A sheet on a checked cloth whose rows run along its edges may
        // have settled on a row of checks beside an edge; the colourless
        // paper's region tells where the sheet is.
        if (fit->score < kMinScore)
            if (auto onPaper = OnPaper(refiner, fit->quad); onPaper && onPaper->score > fit->score)
                fit = onPaper;
        // Print reaching the edge, or a printed rule the side settled on,
        // takes the edge's place: the document is the larger outline, if
        // it fits at least fairly well. An outline hardly larger is no
        // band of print but a side nudged along something lying on from
        // the next side (a pen): it replaces the fit only fitting better.
        if (auto wider = Widened(refiner, *fit))
            fit = wider;
        if (fit->score >= kMinScore)
            fits.push_back(*fit);
        else if (NearlyDocument(*fit, image_.Size()) && (!nearMiss_ || Worth(*fit) > Worth(*nearMiss_)))
            nearMiss_ = fit;
    }
    std::sort(fits.begin(), fits.end(), [](const QuadFit& a, const QuadFit& b) { return a.score > b.score; });
    return fits;
}

std::optional<QuadFit> DocumentSearch::OnPaper(const QuadRefiner& refiner, const Quad& quad) const
{
    const auto onto = OntoPaper(quad);
    if (!onto)
        return std::nullopt;
    EdgeSearch close;
    close.radius = kPaperSearch;
    close.places = 32;
    close.tolerance = 1.2f;
    auto fit = refiner.Settle(*onto, close);
    if (fit)
        refiner.Score(*fit, false);
    return fit;
}

std::optional<Quad> DocumentSearch::OntoPaper(const Quad& quad) const
{
    const std::vector<cv::Point2f> corners(quad.begin(), quad.end());
    for (const Outline& outline : paper_) {
        std::vector<cv::Point2f> points(outline.begin(), outline.end()), hull, meet;
        cv::convexHull(points, hull);
        const double region = cv::contourArea(hull);
        if (cv::intersectConvexConvex(corners, hull, meet, true) < kPaperInside * region)
            continue;
        const auto moved = MovedOnto(quad, hull);
        if (moved && region >= kPaperShaped * QuadArea(*moved))
            return moved;
    }
    return std::nullopt;
}

std::vector<QuadFit> DocumentSearch::Surroundings(const std::vector<QuadFit>& fits)
{
    std::vector<const QuadFit*> worthiest;
    for (const QuadFit& fit : fits)
        worthiest.push_back(&fit);
    const size_t count = std::min(kSurrounded, worthiest.size());
    std::partial_sort(worthiest.begin(), worthiest.begin() + count, worthiest.end(),
                      [&](const QuadFit* a, const QuadFit* b) { return Worth(*a) > Worth(*b); });
    const EdgeFinder finder(image_.Colours());
    const QuadRefiner refiner(finder);
    std::vector<QuadFit> found;
    for (size_t i = 0; i < count; ++i) {
        // An outline fitted before may have been widened away from (a
        // phone beside the sheet taken for a band printed to its edge):
        // only the fits themselves are left out.
        auto around = refiner.Around(*worthiest[i], kAroundReach);
        // The outline around a card's photo may be the card's light part,
        // short of a band printed to its edge.
        if (around)
            if (auto wider = Widened(refiner, *around))
                around = wider;
        if (!around || around->score < kMinScore || std::any_of(fits.begin(), fits.end(), [&](const QuadFit& known) {
                return AlignedCornerDistance(known.quad, around->quad) < kSameOutline;
            }))
            continue;
        found.push_back(*around);
    }
    return found;
}

std::optional<QuadFit> DocumentSearch::Widened(const QuadRefiner& refiner, const QuadFit& fit)
{
    const auto takes = [&](const std::optional<QuadFit>& wider) {
        const bool band = wider && QuadArea(wider->quad) >= kWiderArea * QuadArea(fit.quad);
        return wider && wider->score >= (band ? kWiderScore : 1.0) * fit.score;
    };
    // Every side pushed out at once; failing that, as the edges next to
    // one side may go on past its far corners too (a shadow, the desk's
    // grain), each side alone, and the one fitting best.
    for (const float reach : kBandReach) {
        const auto wider = refiner.Extend(fit, reach);
        if (!wider)
            return std::nullopt;
        if (takes(wider))
            return wider;
        std::optional<QuadFit> best;
        for (int side = 0; side < 4; ++side)
            if (auto one = refiner.Extend(fit, reach, side); takes(one) && (!best || one->score > best->score))
                best = one;
        if (best)
            return best;
    }
    return std::nullopt;
}

std::vector<QuadFit> DocumentSearch::Outermost(const std::vector<QuadFit>& fits)
{
    std::vector<QuadFit> outermost;
    for (const QuadFit& fit : fits)
        if (!InsideAnother(fit, fits))
            outermost.push_back(fit);
    return outermost;
}

double DocumentSearch::Worth(const QuadFit& fit) const
{
    return fit.score * std::pow(QuadArea(fit.quad) / image_.Area(), kAreaWeight);
}

std::optional<QuadFit> DocumentSearch::Best(const std::vector<QuadFit>& fits) const
{
    const std::vector<QuadFit> outermost = Outermost(fits);
    std::optional<QuadFit> best;
    for (const QuadFit& fit : outermost)
        if (!best || Worth(fit) > Worth(*best))
            best = fit;
    if (!best || Closed(*best))
        return best;
    // An outline running on past a corner is a square of a checked cloth's
    // or a cutting mat's grid: a closed outline within it fitting nearly as
    // well is the thing lying on it.
    std::optional<QuadFit> within;
    for (const QuadFit& fit : outermost)
        if (Closed(fit) && fit.score >= kWithinRunOn * best->score && Within(fit.quad, best->quad) &&
            (!within || Worth(fit) > Worth(*within)))
            within = fit;
    return within ? within : best;
}

std::vector<Quad> DocumentSearch::Separate(const std::vector<QuadFit>& fits) const
{
    std::vector<QuadFit> outermost = Outermost(fits);
    // Outlines closed at every corner first: one running on past a
    // corner may take in a square of a grid with a card on it.
    std::sort(outermost.begin(), outermost.end(), [&](const QuadFit& a, const QuadFit& b) {
        return Closed(a) != Closed(b) ? Closed(a) : Worth(a) > Worth(b);
    });
    std::vector<Quad> kept;
    for (const QuadFit& fit : outermost)
        if (std::none_of(kept.begin(), kept.end(),
                         [&](const Quad& other) { return Overlap(other, fit.quad) > kMaxOverlap; }))
            kept.push_back(fit.quad);
    return kept;
}

bool DocumentSearch::AsLargeAsLargestRegion(const Quad& quad) const
{
    return largest_.empty() || QuadArea(quad) >= kLargestRegionShare * cv::contourArea(largest_);
}

bool DocumentSearch::OnTheDesk(const Quad& quad) const
{
    constexpr int kPlaces = 12;
    constexpr float kOut = 6.0f;
    std::vector<uint8_t> distances;
    const cv::Rect inside(0, 0, deskDistance_.cols, deskDistance_.rows);
    for (size_t i = 0; i < 4; ++i) {
        const StraightLine side = LineThrough(quad[i], quad[(i + 1) % 4]);
        for (int k = 0; k < kPlaces; ++k) {
            const cv::Point2f at =
                quad[i] + (quad[(i + 1) % 4] - quad[i]) * ((k + 0.5f) / kPlaces) - side.InwardNormal() * kOut;
            if (inside.contains(cv::Point(at)))
                distances.push_back(deskDistance_.at<uint8_t>(cv::Point(at)));
        }
    }
    // On a busy desk (checks, stripes) colours like the desk's are no sign.
    if (distances.empty() || deskSpread_ > kBusyDesk)
        return false;
    std::nth_element(distances.begin(), distances.begin() + distances.size() / 2, distances.end());
    return distances[distances.size() / 2] <= std::max<int>(kDeskLike, deskSpread_);
}

Quad DocumentSearch::OnPhoto(const Quad& reduced) const
{
    // Each side settled once more on the edge, close by, on the photo
    // itself, where a reduced pixel spans several.
    const Quad start = image_.ToPhoto(reduced);
    if (image_.Scale() >= 1.0)
        return start;
    const EdgeFinder finder(image_.Photo());
    EdgeSearch search;
    search.radius = static_cast<float>(std::max(3.0, 2.0 / image_.Scale()));
    search.places = 48;
    search.spread = std::max(1, static_cast<int>(std::lround(0.5 / image_.Scale())));
    search.tolerance = static_cast<float>(std::max(1.5, 0.75 / image_.Scale()));
    const auto settled = QuadRefiner(finder).Settle(start, search);
    return settled ? settled->quad : start;
}

}  // namespace velm::prx
