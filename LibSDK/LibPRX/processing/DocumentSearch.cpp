#include "DocumentSearch.h"

#include "EdgeLines.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace velm::prx {
namespace {

// Outlines are searched on a reduced copy: sheet edges are long straight
// lines that survive the reduction, while paper texture and print do not.
constexpr int kWorkingSide = 800;
// Outlines of each cue tried, and quadrilaterals of edge lines.
constexpr size_t kOutlinesPerCue = 3;
constexpr size_t kEdgeLines = 30;
constexpr size_t kLineQuads = 12;
// Below this score a quadrilateral is not taken for a document's outline.
constexpr double kMinScore = 0.3;
// Larger outlines win over smaller ones that fit about as well.
constexpr double kAreaWeight = 0.25;
// An outline this much larger than another, covering this share of it,
// and fitting at least this part as well, encloses it.
constexpr double kEnclosingArea = 1.15;
constexpr double kEnclosed = 0.9;
constexpr double kEnclosingScore = 0.4;
// Separate objects overlap by no more than this share of the smaller.
constexpr double kMaxOverlap = 0.2;

float AlignedDistance(const Quad &a, const Quad &b)
{
    float best = CornerDistance(a, b);
    for (size_t shift = 1; shift < 4; ++shift) {
        Quad turned;
        for (size_t i = 0; i < 4; ++i)
            turned[i] = b[(i + shift) % 4];
        best = std::min(best, CornerDistance(a, turned));
    }
    return best;
}

void AddDistinct(std::vector<Quad> &quads, const Quad &quad, float apart)
{
    for (const Quad &known : quads)
        if (AlignedDistance(known, quad) < apart)
            return;
    quads.push_back(quad);
}

bool InsideAnother(const QuadFit &fit, const std::vector<QuadFit> &fits)
{
    return std::any_of(fits.begin(), fits.end(), [&](const QuadFit &other) {
        return QuadArea(other.quad) > kEnclosingArea * QuadArea(fit.quad) && other.score >= kEnclosingScore * fit.score &&
               Overlap(other.quad, fit.quad) > kEnclosed;
    });
}

} // namespace

double Overlap(const Quad &a, const Quad &b)
{
    std::vector<cv::Point2f> meet;
    const double common = cv::intersectConvexConvex(std::vector<cv::Point2f>(a.begin(), a.end()),
                                                    std::vector<cv::Point2f>(b.begin(), b.end()), meet, true);
    return common / std::max(1e-9, std::min(QuadArea(a), QuadArea(b)));
}

DocumentSearch::DocumentSearch(const cv::Mat &bgr) : image_(bgr, kWorkingSide), deskDistance_(DeskDistance(image_.Colours()))
{
}

std::vector<Quad> DocumentSearch::Candidates(double minShare)
{
    const double minArea = minShare * image_.Area();
    std::vector<Quad> quads;
    const float apart = 0.01f * std::hypot(static_cast<float>(image_.Size().width), static_cast<float>(image_.Size().height));
    for (const cv::Mat &mask : ForegroundMasks(image_, deskDistance_)) {
        const std::vector<Outline> outlines = Outlines(mask, minArea);
        for (size_t i = 0; i < std::min(kOutlinesPerCue, outlines.size()); ++i) {
            if (auto corners = FourCorners(outlines[i]))
                AddDistinct(quads, *corners, apart);
            AddDistinct(quads, RectangleAround(outlines[i]), apart);
        }
        if (largest_.empty() && !outlines.empty())
            largest_ = outlines.front();
    }
    // Edges in grey, and in how unlike the desk things are: a red card on
    // a brown desk may be as bright as the desk.
    const float minLength = 0.04f * std::max(image_.Size().width, image_.Size().height);
    std::vector<EdgeLine> lines = FindEdgeLines(image_.Grey(), minLength, kEdgeLines);
    for (EdgeLine &line : FindEdgeLines(deskDistance_, minLength, kEdgeLines / 2))
        lines.push_back(std::move(line));
    for (const Quad &quad : QuadsFromLines(lines, image_.Size(), minArea, kLineQuads))
        AddDistinct(quads, quad, apart);
    return quads;
}

std::vector<QuadFit> DocumentSearch::Fits(const std::vector<Quad> &candidates) const
{
    const EdgeFinder finder(image_.Colours());
    const QuadRefiner refiner(finder);
    std::vector<QuadFit> fits;
    for (const Quad &candidate : candidates)
        if (auto fit = refiner.Refine(candidate); fit && fit->score >= kMinScore)
            fits.push_back(*fit);
    std::sort(fits.begin(), fits.end(), [](const QuadFit &a, const QuadFit &b) { return a.score > b.score; });
    return fits;
}

std::vector<QuadFit> DocumentSearch::Outermost(const std::vector<QuadFit> &fits)
{
    std::vector<QuadFit> outermost;
    for (const QuadFit &fit : fits)
        if (!InsideAnother(fit, fits))
            outermost.push_back(fit);
    return outermost;
}

double DocumentSearch::Worth(const QuadFit &fit) const
{
    return fit.score * std::pow(QuadArea(fit.quad) / image_.Area(), kAreaWeight);
}

std::optional<QuadFit> DocumentSearch::Best(const std::vector<QuadFit> &fits) const
{
    std::optional<QuadFit> best;
    for (const QuadFit &fit : Outermost(fits))
        if (!best || Worth(fit) > Worth(*best))
            best = fit;
    return best;
}

std::vector<Quad> DocumentSearch::Separate(const std::vector<QuadFit> &fits) const
{
    std::vector<QuadFit> outermost = Outermost(fits);
    std::sort(outermost.begin(), outermost.end(), [&](const QuadFit &a, const QuadFit &b) { return Worth(a) > Worth(b); });
    std::vector<Quad> kept;
    for (const QuadFit &fit : outermost)
        if (std::none_of(kept.begin(), kept.end(), [&](const Quad &other) { return Overlap(other, fit.quad) > kMaxOverlap; }))
            kept.push_back(fit.quad);
    return kept;
}

Quad DocumentSearch::OnPhoto(const Quad &reduced) const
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

} // namespace velm::prx
