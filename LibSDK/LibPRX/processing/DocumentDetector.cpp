#include "DocumentDetector.h"

#include "DocumentSearch.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace velm::prx {
namespace {

// A document covers at least this part of the photo (an ID card seen from
// afar); smaller outlines are print or things on the desk.
constexpr double kMinDocumentShare = 0.015;
constexpr double kMinObjectShare = 0.005;
// A region over more than this share of the photo is the desk's texture,
// not a thing on it.
constexpr double kMaxObjectShare = 0.6;
// A quick candidate fitting this well leaves the others untried.
constexpr double kBeyondDoubt = 0.95;
// Separate objects overlap by no more than this share of the smaller.
constexpr double kMaxOverlap = 0.2;
// The largest regions of each cue taken as objects: cards among coins,
// pens and the desk's own marks.
constexpr size_t kObjectRegionsPerCue = 8;

DocumentQuad ToFractions(const Quad& pixels, const cv::Size& size)
{
    DocumentQuad quad;
    const auto ordered = DocumentDetector::OrderCorners(pixels);
    for (size_t i = 0; i < 4; ++i) {
        quad.corners[i] = {std::clamp(ordered[i].x / static_cast<float>(size.width), 0.0f, 1.0f),
                           std::clamp(ordered[i].y / static_cast<float>(size.height), 0.0f, 1.0f)};
    }
    return quad;
}

}  // namespace

std::array<cv::Point2f, 4> DocumentDetector::OrderCorners(const std::array<cv::Point2f, 4>& points)
{
    // Sorted by angle around the centre, the corners come clockwise on
    // screen (y grows downwards), from wherever.
    cv::Point2f centre(0, 0);
    for (const auto& point : points)
        centre += point * 0.25f;
    std::array<cv::Point2f, 4> around = points;
    const auto angle = [&](const cv::Point2f& p) { return std::atan2(p.y - centre.y, p.x - centre.x); };
    std::sort(around.begin(), around.end(), [&](const auto& a, const auto& b) { return angle(a) < angle(b); });
    // The top edge is the one that runs most nearly left to right; the
    // top-left corner is where it begins. A page standing, lying or turned
    // up to 45 degrees either way keeps its own top-left first.
    size_t top = 0;
    double best = -2.0;
    for (size_t i = 0; i < 4; ++i) {
        const cv::Point2f edge = around[(i + 1) % 4] - around[i];
        const double rightwards =
            edge.x / std::max(1e-9, std::hypot(static_cast<double>(edge.x), static_cast<double>(edge.y)));
        if (rightwards > best) {
            best = rightwards;
            top = i;
        }
    }
    std::array<cv::Point2f, 4> ordered;
    for (size_t i = 0; i < 4; ++i)
        ordered[i] = around[(top + i) % 4];
    return ordered;
}

std::optional<DocumentQuad> DocumentDetector::FindDocument(const cv::Mat& bgr) const
{
    if (bgr.empty())
        return std::nullopt;
    DocumentSearch search(bgr);
    // The quickest candidates first; the next round only while none fits
    // beyond doubt with the desk all round it.
    std::vector<QuadFit> fits;
    std::optional<QuadFit> best;
    for (int round = 0; round < DocumentSearch::kRounds; ++round) {
        for (QuadFit& fit : search.Fits(search.Candidates(kMinDocumentShare)))
            fits.push_back(std::move(fit));
        // Once the regions leave doubt, the sheets around the best
        // outlines so far too (a frame printed near a sheet's edges on a
        // busy desk fits better than the sheet's own edges).
        if (round == 1)
            for (QuadFit& fit : search.Surroundings(fits))
                fits.push_back(std::move(fit));
        best = search.Best(fits);
        // After the regions alone, a smaller thing found beyond doubt may
        // lie beside a sheet whose outline they missed (a hand or a paper
        // over its edge joins it to more): only an outline as large as the
        // largest region ends the search there.
        if (best && best->score >= kBeyondDoubt && search.OnTheDesk(best->quad) &&
            (round > 0 || search.AsLargeAsLargestRegion(best->quad)))
            break;
    }
    if (best)
        return ToFractions(search.OnPhoto(best->quad), bgr.size());
    // Three clean sides: a card whose fourth hardly differs from the desk.
    if (search.NearMiss())
        return ToFractions(search.OnPhoto(search.NearMiss()->quad), bgr.size());
    // No outline with four clean sides (a torn or crumpled sheet): the
    // rectangle around the largest region.
    if (search.LargestRegion().empty())
        return std::nullopt;
    return ToFractions(search.Image().ToPhoto(RectangleAround(search.LargestRegion())), bgr.size());
}

std::vector<DocumentQuad> DocumentDetector::FindObjects(const cv::Mat& bgr, size_t maxObjects) const
{
    if (bgr.empty())
        return {};
    DocumentSearch search(bgr);
    const DetectionImage& image = search.Image();
    std::vector<QuadFit> fits;
    for (int round = 0; round < DocumentSearch::kRounds; ++round)
        for (QuadFit& fit : search.Fits(search.Candidates(kMinObjectShare, kObjectRegionsPerCue)))
            fits.push_back(std::move(fit));
    for (QuadFit& fit : search.Fits(search.SmoothCandidates(kMinObjectShare, kObjectRegionsPerCue)))
        fits.push_back(std::move(fit));
    std::vector<Quad> found = search.Separate(fits);
    // Things without four clean sides (a coin, a crumpled note): the
    // rectangle around them.
    for (const Outline& outline : Outlines(ObjectMask(image), kMinObjectShare * image.Area())) {
        const Quad around = RectangleAround(outline);
        if (QuadArea(around) <= kMaxObjectShare * image.Area() &&
            std::none_of(found.begin(), found.end(),
                         [&](const Quad& quad) { return Overlap(quad, around) > kMaxOverlap; }))
            found.push_back(around);
    }
    std::sort(found.begin(), found.end(), [](const Quad& a, const Quad& b) { return QuadArea(a) > QuadArea(b); });
    std::vector<DocumentQuad> objects;
    for (size_t i = 0; i < std::min(maxObjects, found.size()); ++i)
        objects.push_back(ToFractions(search.OnPhoto(found[i]), bgr.size()));
    return objects;
}

}  // namespace velm::prx
