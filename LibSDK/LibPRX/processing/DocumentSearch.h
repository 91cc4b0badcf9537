// The search for documents in one desk photo, step by step: rough
// outlines from every cue, each fitted to the edges near it and scored,
// then the one document or the separate objects chosen among them.
#ifndef VELM_LIBSDK_LIBPRX_PROCESSING_DOCUMENTSEARCH_H
#define VELM_LIBSDK_LIBPRX_PROCESSING_DOCUMENTSEARCH_H

#include "DetectionImage.h"
#include "EdgeLines.h"
#include "OutlineQuads.h"
#include "QuadRefiner.h"

#include <opencv2/core.hpp>

#include <optional>
#include <vector>

namespace velm::prx {

class DocumentSearch {
public:
    // bgr: 8-bit BGR, kept by reference for the search's life.
    explicit DocumentSearch(const cv::Mat& bgr);

    const DetectionImage& Image() const { return image_; }

    // How many rounds of candidates Candidates gives.
    static constexpr int kRounds = 4;
    // Rough outlines, reduced pixels, clockwise, each covering at least
    // minShare of the photo, the quickest first: on the first call those
    // of the regions the cues see; on the second those of four grey-level
    // edge lines; on the third those the lines of colour and whiteness
    // add; on the fourth those of grey-level lines of no texture of the
    // desk (stripes, checks and planks hide a sheet's own edges among the
    // strongest lines). Further calls give none.
    // regionsPerCue: the largest regions of each cue taken (separate
    // objects want more than the one document does).
    std::vector<Quad> Candidates(double minShare, size_t regionsPerCue = kRegionsPerCue);
    static constexpr size_t kRegionsPerCue = 3;
    // Rough outlines of the largest perCue smooth regions not offered
    // before: a card's face on a checked cloth or a grained desk, which
    // their pattern joins to the desk in every other cue. Separate objects
    // only: a page's print breaks its face up, and a smaller thing on the
    // desk with a clean outline would win over it.
    std::vector<Quad> SmoothCandidates(double minShare, size_t perCue);
    // The largest region a cue saw during Candidates, for a sheet
    // without four clean sides.
    const Outline& LargestRegion() const { return largest_; }
    // Whether an outline is about as large as that region, or there is
    // none: nothing larger that the regions saw is left unexplained.
    bool AsLargeAsLargestRegion(const Quad& quad) const;

    // Every candidate fitted to its edges and scored; those that fit well
    // enough to be a document, best first. Candidates that come to an
    // outline fitted before (in any call) are left out.
    std::vector<QuadFit> Fits(const std::vector<Quad>& candidates);
    // The worthiest fit scoring too low for a document whose other three
    // sides are clean and whose corners are closed: a pale card in a
    // lamp's fall-off, one of whose sides hardly differs from the desk
    // there. For when no outline scores well enough.
    const std::optional<QuadFit>& NearMiss() const { return nearMiss_; }
    // Outlines around the worthiest few fits (the sheet around a frame
    // printed near its edges), fitted and scored as Fits does.
    std::vector<QuadFit> Surroundings(const std::vector<QuadFit>& fits);
    // The fits not inside another that fits fairly well (print on a sheet).
    static std::vector<QuadFit> Outermost(const std::vector<QuadFit>& fits);
    // The one document: the outermost fit worth most, the larger the better.
    std::optional<QuadFit> Best(const std::vector<QuadFit>& fits) const;
    // Outermost fits that do not overlap, worthiest first taken.
    std::vector<Quad> Separate(const std::vector<QuadFit>& fits) const;

    // Whether the desk shows all round just outside an outline (not paper
    // the outline may be printed on), judged by the colours at the photo's
    // edges.
    bool OnTheDesk(const Quad& quad) const;

    // A reduced outline placed on the photo itself, in photo pixels.
    Quad OnPhoto(const Quad& reduced) const;

private:
    double Worth(const QuadFit& fit) const;
    // The fit pushed out past print reaching its edge, when that is the
    // document (see Fits); nothing otherwise.
    static std::optional<QuadFit> Widened(const QuadRefiner& refiner, const QuadFit& fit);

    // The outline with its sides moved in onto the colourless paper's
    // region, where that region has nearly its shape: a sheet on a checked
    // cloth whose sides settled on a row of checks beside its edges.
    std::optional<Quad> OntoPaper(const Quad& quad) const;
    // That outline settled close by on the sheet's edges and scored
    // without the desk's lines (QuadRefiner::Score): each of its sides
    // has a row of checks beside it as strong as its edge.
    std::optional<QuadFit> OnPaper(const QuadRefiner& refiner, const Quad& quad) const;

    // The candidates not offered before (in any call), noted as offered.
    std::vector<Quad> Fresh(const std::vector<Quad>& found);
    std::vector<Quad> RegionCandidates(double minArea, size_t perCue);
    // The outlines of a cue's largest perCue regions of at most maxArea
    // added to quads; every outline of the mask returned.
    static std::vector<Outline> AddRegionQuads(const cv::Mat& mask, double minArea, size_t perCue,
                                               std::vector<Quad>& quads, double maxArea);
    std::vector<Quad> LineCandidates(double minArea, bool allCues);

    DetectionImage image_;
    cv::Mat deskDistance_, whiteness_;
    int deskSpread_ = 0;
    Outline largest_;
    std::vector<Outline> paper_;  // the colourless paper's regions
    // The strongest grey-level edge lines, found once.
    const std::vector<EdgeLine>& GreyLines();
    std::vector<EdgeLine> greyLines_;
    bool greyLinesFound_ = false;
    std::vector<Quad> offered_;  // candidates given out so far
    std::vector<Quad> settled_;  // outlines fitted so far
    std::optional<QuadFit> nearMiss_;
    int calls_ = 0;
};

// Share of the smaller of two convex outlines that the other covers.
double Overlap(const Quad& a, const Quad& b);

}  // namespace velm::prx

#endif  // VELM_LIBSDK_LIBPRX_PROCESSING_DOCUMENTSEARCH_H
