// Puts a rough quadrilateral onto the straight edges near its sides, and
// says how much it looks like the outline of a document.
#ifndef VELM_LIBSDK_LIBPRX_PROCESSING_QUADREFINER_H
#define VELM_LIBSDK_LIBPRX_PROCESSING_QUADREFINER_H

#include "EdgeFinder.h"
#include "QuadGeometry.h"

#include <array>
#include <optional>
#include <vector>

namespace velm::prx {

struct QuadFit {
    Quad quad;                       // clockwise
    std::array<SideFit, 4> sides{};  // side i from corner i to corner i + 1
    double score = 0;                // 0..1, see QuadRefiner::Score
    // What the score was made of.
    std::array<SideEvidence, 4> evidence{};
    std::array<float, 4> overshoot{};  // at corner i, 0..1
};

class QuadRefiner {
public:
    explicit QuadRefiner(const EdgeFinder& finder) : finder_(finder) {}

    // Every side moved onto the straight edge near it, searched for wide
    // then close; the corners where the moved sides meet. Nothing when the
    // sides no longer make a plausible quadrilateral, or when after the
    // first wide search they lie where one of `settled` (earlier results)
    // lies: the rest would only repeat it.
    std::optional<QuadFit> Refine(const Quad& start, const std::vector<Quad>& settled = {}) const;

    // One close search at the given radius, places and tolerance, for
    // corners already near their place.
    std::optional<QuadFit> Settle(const Quad& start, const EdgeSearch& search) const;

    // Sides pushed out past print that reaches the edge: where both sides
    // next to a side go on past its corners, the document goes on (a dark
    // band printed to a card's edge, as dark as the desk), and the side is
    // moved out to where they end, looking no further than `reach` of the
    // sides' length. Every side, or only side `only` (0..3). Nothing when
    // no side moves.
    std::optional<QuadFit> Extend(const QuadFit& fit, float reach, int only = -1) const;

    // The outline around a fit at the next straight edges outside its
    // sides, looking no further than `reach` of its shorter sides: the
    // sheet around a frame or a rule printed near its edges. Sides with no
    // such edge stay. Nothing when none moves.
    std::optional<QuadFit> Around(const QuadFit& fit, float reach) const;

    // How much the fitted sides look like the edges of one document: how
    // much of every side the edge runs along (the weakest side counting
    // most), and how little the edges go on past the corners, as lines of
    // the desk or of print do. Without the desk's lines, neither lines of
    // steps beside the sides nor edges going on past the corners count
    // against them: for an outline the paper's own region vouches for (a
    // page on a checked cloth whose rows of checks run along its edges).
    void Score(QuadFit& fit, bool deskLines = true) const;

private:
    std::optional<QuadFit> SettleSides(const Quad& start, const std::array<EdgeSearch, 4>& searches) const;
    // The last close search on the sides, scored.
    std::optional<QuadFit> SettleClose(const QuadFit& rough) const;
    std::optional<QuadFit> Reach(const QuadFit& fit, const EdgeSearch& wide, double shortest) const;

    const EdgeFinder& finder_;
};

}  // namespace velm::prx

#endif  // VELM_LIBSDK_LIBPRX_PROCESSING_QUADREFINER_H
