// Minutiae extraction: segmentation, orientation field, ridge period, Gabor
// enhancement, binarisation, thinning, crossing numbers, then the removal of
// the minutiae that thinning and noise make (at the print's border, short
// spurs, bridges and broken ridges).
#include "Minutiae.h"

#include "RidgeImage.h"

#include <algorithm>
#include <array>
#include <cmath>

#include <opencv2/imgproc.hpp>

namespace velm::finger {
namespace {

constexpr float kPi = 3.14159265358979f;

// A minutia while it is being found, before the filters run.
struct Candidate {
    cv::Point p;
    float angle = 0;
    uint8_t kind = kEnding;
    bool dropped = false;
    float quality = 0;
};

// The eight neighbours in circular order, starting east.
const std::array<cv::Point, 8> kRing = {cv::Point{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};

int CrossingNumber(const cv::Mat& skel, int x, int y)
{
    int transitions = 0;
    for (int i = 0; i < 8; ++i) {
        const cv::Point a = kRing[i], b = kRing[(i + 1) % 8];
        const bool va = skel.at<uint8_t>(y + a.y, x + a.x) != 0;
        const bool vb = skel.at<uint8_t>(y + b.y, x + b.x) != 0;
        transitions += va != vb;
    }
    return transitions / 2;
}

int NeighbourCount(const cv::Mat& skel, int x, int y)
{
    int n = 0;
    for (const cv::Point& d : kRing)
        n += skel.at<uint8_t>(y + d.y, x + d.x) != 0;
    return n;
}

// Follows the skeleton from `from` through `first` for up to `steps` pixels.
// Returns the pixels walked; stops early at a branch point (more than one way
// on) or at the end of the line, reporting which in `hitBranch`.
std::vector<cv::Point> Trace(const cv::Mat& skel, cv::Point from, cv::Point first, int steps, bool& hitBranch)
{
    std::vector<cv::Point> path{first};
    cv::Point cur = first;
    hitBranch = false;
    std::vector<cv::Point> visited{from, first};
    while (static_cast<int>(path.size()) < steps) {
        if (cur.x < 1 || cur.y < 1 || cur.x >= skel.cols - 1 || cur.y >= skel.rows - 1)
            break;
        if (NeighbourCount(skel, cur.x, cur.y) > 2 && CrossingNumber(skel, cur.x, cur.y) >= 3) {
            hitBranch = true;
            break;
        }
        cv::Point next{-1, -1};
        for (const cv::Point& d : kRing) {
            const cv::Point q = cur + d;
            if (!skel.at<uint8_t>(q))
                continue;
            if (std::find(visited.end() - std::min<size_t>(visited.size(), 4), visited.end(), q) != visited.end())
                continue;
            // Prefer 4-connected steps so a diagonal corner is not taken twice.
            if (next.x < 0 || (d.x == 0 || d.y == 0))
                next = q;
        }
        if (next.x < 0)
            break;
        cur = next;
        visited.push_back(cur);
        path.push_back(cur);
    }
    return path;
}

// The direction of the ridge at a point, taken from the orientation field
// (defined up to a half turn) and turned to the side the traced direction
// shows.
float OrientedAngle(const RidgeImage& r, cv::Point p, float traced)
{
    float o = r.orientation.at<float>(p);
    float diff = std::remainder(traced - o, 2 * kPi);
    if (std::fabs(diff) > kPi / 2)
        o += kPi;
    return std::fmod(o + 4 * kPi, 2 * kPi);
}

float DirectionOf(cv::Point from, cv::Point to)
{
    return std::atan2(float(to.y - from.y), float(to.x - from.x));
}

// Endings point away from their ridge; bifurcations along their stem, the
// branch that leaves the other two. A branch shorter than a ridge period
// marks a spur or bridge: both ends go.
std::vector<Candidate> FindCandidates(const RidgeImage& r, const cv::Mat& skel)
{
    std::vector<Candidate> found;
    const int reach = std::max(6, int(std::lround(r.period)));
    for (int y = 1; y < skel.rows - 1; ++y) {
        for (int x = 1; x < skel.cols - 1; ++x) {
            if (!skel.at<uint8_t>(y, x) || !r.inner.at<uint8_t>(y, x))
                continue;
            const int cn = CrossingNumber(skel, x, y);
            const cv::Point p{x, y};
            if (cn == 1) {
                cv::Point first{-1, -1};
                for (const cv::Point& d : kRing)
                    if (skel.at<uint8_t>(p + d))
                        first = p + d;
                bool branch = false;
                const auto path = Trace(skel, p, first, reach, branch);
                Candidate c{p, 0, kEnding};
                c.angle = OrientedAngle(r, p, DirectionOf(path.back(), p));
                c.dropped = static_cast<int>(path.size()) < reach;  // a spur or a speck
                found.push_back(c);
            } else if (cn == 3) {
                std::vector<cv::Point> firsts;
                for (int i = 0; i < 8; ++i) {
                    const cv::Point a = p + kRing[i], b = p + kRing[(i + 1) % 8];
                    if (skel.at<uint8_t>(a) && !skel.at<uint8_t>(b))
                        firsts.push_back(a);
                }
                if (firsts.size() != 3)
                    continue;
                std::array<float, 3> dirs{};
                bool shortBranch = false;
                for (int i = 0; i < 3; ++i) {
                    bool branch = false;
                    const auto path = Trace(skel, p, firsts[i], reach, branch);
                    shortBranch |= static_cast<int>(path.size()) < reach / 2;
                    dirs[i] = DirectionOf(p, path.back());
                }
                // The stem is the branch furthest from the other two.
                int stem = 0;
                float best = -1;
                for (int i = 0; i < 3; ++i) {
                    const float d = std::fabs(std::remainder(dirs[i] - dirs[(i + 1) % 3], 2 * kPi)) +
                                    std::fabs(std::remainder(dirs[i] - dirs[(i + 2) % 3], 2 * kPi));
                    if (d > best)
                        best = d, stem = i;
                }
                Candidate c{p, 0, kBifurcation};
                c.angle = OrientedAngle(r, p, dirs[stem]);
                c.dropped = shortBranch;
                found.push_back(c);
            }
        }
    }
    return found;
}

float AngleGap(float a, float b)
{
    return std::fabs(std::remainder(a - b, 2 * kPi));
}

// Removes what thinning and noise make rather than the finger: pairs closer
// than a ridge period (bridges, breaks, spurs), endings facing each other
// across a short gap (a broken ridge), and clusters.
void RemoveFalsePairs(std::vector<Candidate>& found, float period)
{
    const float close = period * 0.9f, gap = period * 2.0f;
    for (size_t i = 0; i < found.size(); ++i) {
        int crowd = 0;
        for (size_t j = 0; j < found.size(); ++j) {
            if (i == j)
                continue;
            const cv::Point d = found[i].p - found[j].p;
            const float dist = std::hypot(float(d.x), float(d.y));
            if (dist < close)
                found[i].dropped = found[j].dropped = true;
            if (dist < gap && found[i].kind == kEnding && found[j].kind == kEnding &&
                AngleGap(found[i].angle, found[j].angle) > kPi * 0.7f)
                found[i].dropped = found[j].dropped = true;
            crowd += dist < period * 2.2f;
        }
        if (crowd >= 3)
            found[i].dropped = true;
    }
}

}  // namespace

Features Extract(const uint8_t* gray, int width, int height)
{
    Features out;
    if (!gray || width < 32 || height < 32 || width > 2048 || height > 2048)
        return out;
    out.width = static_cast<uint16_t>(width);
    out.height = static_cast<uint16_t>(height);
    const cv::Mat image(height, width, CV_8UC1, const_cast<uint8_t*>(gray));
    RidgeImage r = AnalyseRidges(image);
    out.quality = r.quality;
    if (r.quality == 0)
        return out;

    const cv::Mat skel = Thin(r.ridges);
    std::vector<Candidate> found = FindCandidates(r, skel);
    RemoveFalsePairs(found, r.period);
    for (Candidate& c : found) {
        if (c.dropped)
            continue;
        const float coherence = r.coherence.at<float>(c.p);
        if (coherence < 0.35f)
            continue;
        const float edge = std::min(1.f, r.borderDistance.at<float>(c.p) / (3 * r.period));
        const int q = static_cast<int>(std::lround(100 * std::clamp(coherence * (0.5f + 0.5f * edge), 0.f, 1.f)));
        out.minutiae.push_back(
            {static_cast<int16_t>(c.p.x), static_cast<int16_t>(c.p.y), c.angle, c.kind, static_cast<uint8_t>(q)});
    }
    std::stable_sort(out.minutiae.begin(), out.minutiae.end(),
                     [](const Minutia& a, const Minutia& b) { return a.quality > b.quality; });
    return out;
}

}  // namespace velm::finger
