#include "EdgeLines.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace velm::prx {
namespace {

// Segments join a line when both their ends are this close to it (pixels).
constexpr float kJoinDistance = 2.0f;
// Opposite sides of a document seen at a slant differ by less than this.
constexpr float kMaxOppositeTurn = 0.6f;
// The two pairs of sides cross at least at this angle.
constexpr float kMinCrossing = 0.8f;
constexpr float kMinSideCoverage = 0.33f;
// Opposite sides lie beside each other for at least this part of the
// shorter one.
constexpr float kMinFacing = 0.3f;
// How far past its corners a side is checked for going on, as a part of
// its length.
constexpr float kPast = 0.1f;
// A line with this many others turned by less than kFamilyTurn (radians)
// from it is one of a desk's texture: a document has two sides each way.
constexpr int kFamily = 5;
constexpr float kFamilyTurn = 0.035f;

float Along(const StraightLine& line, const cv::Point2f& p)
{
    return (p - line.point).dot(line.direction);
}

// The angle between two lines, 0..pi/2, whichever way they run.
float Turn(const StraightLine& a, const StraightLine& b)
{
    const float sine = std::abs(a.direction.x * b.direction.y - a.direction.y * b.direction.x);
    return std::asin(std::min(1.0f, sine));
}

bool Joins(const EdgeLine& line, const cv::Point2f& p, const cv::Point2f& q)
{
    // Both ends near the line is enough: the segment then runs along it.
    return std::abs(line.line.Inward(p)) < kJoinDistance && std::abs(line.line.Inward(q)) < kJoinDistance;
}

// The mean grey step across the segment from p to q.
float StepAcross(const cv::Mat& grey, const cv::Point2f& p, const cv::Point2f& q)
{
    constexpr int kPlaces = 8;
    const cv::Point2f normal = LineThrough(p, q).InwardNormal() * 2.0f;
    const cv::Rect inside(0, 0, grey.cols, grey.rows);
    float sum = 0;
    for (int i = 0; i < kPlaces; ++i) {
        const cv::Point2f at = p + (q - p) * ((i + 0.5f) / kPlaces);
        const cv::Point a(at + normal), b(at - normal);
        if (inside.contains(a) && inside.contains(b))
            sum += std::abs(static_cast<float>(grey.at<uint8_t>(a)) - grey.at<uint8_t>(b));
    }
    return sum / kPlaces;
}

void AddSpan(EdgeLine& line, const cv::Point2f& p, const cv::Point2f& q, float step)
{
    const float a = Along(line.line, p), b = Along(line.line, q);
    line.spans.emplace_back(std::min(a, b), std::max(a, b));
    line.length += std::abs(b - a);
    line.strength += std::abs(b - a) * step;
}

}  // namespace

float EdgeLine::Coverage(float from, float to) const
{
    if (to < from)
        std::swap(from, to);
    // The spans are sorted by their start.
    float covered = 0, reached = from;
    for (const auto& [a, b] : spans) {
        if (a >= to)
            break;
        if (b <= reached)
            continue;
        covered += std::min(b, to) - std::max(a, reached);
        reached = std::min(b, to);
    }
    return to > from ? covered / (to - from) : 0.0f;
}

std::vector<EdgeLine> FindEdgeLines(const cv::Mat& grey, float minLength, size_t most)
{
    // Segments are looked for on a copy of half the size: a document's
    // edges are long enough to show there, in a quarter of the time.
    cv::Mat half;
    cv::resize(grey, half, cv::Size(grey.cols / 2, grey.rows / 2), 0, 0, cv::INTER_AREA);
    std::vector<cv::Vec4f> segments;
    cv::createLineSegmentDetector(cv::LSD_REFINE_NONE, 1.0)->detect(half, segments);
    const float up = static_cast<float>(grey.cols) / half.cols;
    for (cv::Vec4f& s : segments)
        s = cv::Vec4f((s[0] + 0.5f) * up - 0.5f, (s[1] + 0.5f) * up - 0.5f, (s[2] + 0.5f) * up - 0.5f,
                      (s[3] + 0.5f) * up - 0.5f);
    std::sort(segments.begin(), segments.end(), [](const cv::Vec4f& a, const cv::Vec4f& b) {
        return std::hypot(a[2] - a[0], a[3] - a[1]) > std::hypot(b[2] - b[0], b[3] - b[1]);
    });
    std::vector<EdgeLine> lines;
    for (const cv::Vec4f& s : segments) {
        const cv::Point2f p(s[0], s[1]), q(s[2], s[3]);
        if (cv::norm(q - p) < 0.25f * minLength)
            break;
        const auto joined =
            std::find_if(lines.begin(), lines.end(), [&](const EdgeLine& line) { return Joins(line, p, q); });
        const float step = StepAcross(grey, p, q);
        if (joined != lines.end()) {
            AddSpan(*joined, p, q, step);
            continue;
        }
        lines.push_back({LineThrough(p, q), {}, 0, 0});
        AddSpan(lines.back(), p, q, step);
    }
    lines.erase(std::remove_if(lines.begin(), lines.end(), [&](const EdgeLine& l) { return l.length < minLength; }),
                lines.end());
    for (EdgeLine& line : lines)
        std::sort(line.spans.begin(), line.spans.end());
    std::sort(lines.begin(), lines.end(), [](const EdgeLine& a, const EdgeLine& b) { return a.strength > b.strength; });
    if (lines.size() > most)
        lines.resize(most);
    return lines;
}

std::vector<EdgeLine> WithoutTexture(const std::vector<EdgeLine>& lines, size_t most)
{
    std::vector<EdgeLine> kept;
    for (size_t i = 0; i < lines.size() && kept.size() < most; ++i) {
        const auto alike = std::count_if(lines.begin(), lines.end(), [&](const EdgeLine& other) {
            return &other != &lines[i] && Turn(other.line, lines[i].line) < kFamilyTurn;
        });
        if (alike < kFamily)
            kept.push_back(lines[i]);
    }
    return kept;
}

namespace {

struct ScoredQuad {
    Quad quad;
    float score;
};

bool Within(const Quad& quad, cv::Size size, float margin)
{
    return std::all_of(quad.begin(), quad.end(), [&](const cv::Point2f& p) {
        return p.x > -margin && p.y > -margin && p.x < size.width + margin && p.y < size.height + margin;
    });
}

// The quadrilateral with its sides on a, b, c, d in turn (a and c one pair).
// Its score: how much of every side the edges cover, and how little they
// go on past the corners (a corner where one edge just crosses another,
// as a page's edge crosses the printed frame on it, is no corner).
std::optional<ScoredQuad> QuadOf(const std::array<const EdgeLine*, 4>& sides, cv::Size size, double minArea)
{
    Quad corners;  // corner i where side i meets side i + 1
    for (size_t i = 0; i < 4; ++i) {
        const auto p = Meet(sides[i]->line, sides[(i + 1) % 4]->line);
        if (!p)
            return std::nullopt;
        corners[i] = *p;
    }
    if (!Within(corners, size, 0.03f * std::max(size.width, size.height)) || QuadArea(corners) < minArea)
        return std::nullopt;
    float sum = 0, least = 1, beyond = 1;
    for (size_t i = 0; i < 4; ++i) {
        const StraightLine& line = sides[i]->line;
        const float from = Along(line, corners[(i + 3) % 4]), to = Along(line, corners[i]);
        const float c = sides[i]->Coverage(from, to);
        if (c < kMinSideCoverage)
            return std::nullopt;
        sum += c;
        least = std::min(least, c);
        const float lo = std::min(from, to), hi = std::max(from, to), past = kPast * (hi - lo);
        beyond *= (1 - 0.5f * sides[i]->Coverage(lo - past, lo)) * (1 - 0.5f * sides[i]->Coverage(hi, hi + past));
    }
    if (least < kMinSideCoverage)
        return std::nullopt;
    const Quad quad = Clockwise(corners);
    if (!IsPlausibleQuad(quad, 35))
        return std::nullopt;
    // Print on a sheet (tables, pictures) makes many well-covered small
    // outlines; the sheet is the largest.
    const float share = static_cast<float>(QuadArea(quad) / (static_cast<double>(size.width) * size.height));
    return ScoredQuad{quad, sum / 4 * least * beyond * std::sqrt(share)};
}

// The stretch the spans of `line` cover, as positions along `axis`.
std::pair<float, float> Extent(const EdgeLine& line, const StraightLine& axis)
{
    const cv::Point2f first = line.line.point + line.line.direction * line.spans.front().first;
    float last = line.spans.front().second;
    for (const auto& span : line.spans)
        last = std::max(last, span.second);
    const float a = Along(axis, first), b = Along(axis, line.line.point + line.line.direction * last);
    return {std::min(a, b), std::max(a, b)};
}

// Opposite sides of a document face each other: seen along one, the
// other lies beside it for a good part of the shorter's length.
bool Facing(const EdgeLine& a, const EdgeLine& b)
{
    const auto [a0, a1] = Extent(a, a.line);
    const auto [b0, b1] = Extent(b, a.line);
    const float common = std::min(a1, b1) - std::max(a0, b0);
    return common >= kMinFacing * std::min(a1 - a0, b1 - b0);
}

std::vector<std::pair<size_t, size_t>> OppositePairs(const std::vector<EdgeLine>& lines, float minApart)
{
    std::vector<std::pair<size_t, size_t>> pairs;
    for (size_t i = 0; i < lines.size(); ++i)
        for (size_t j = i + 1; j < lines.size(); ++j) {
            const auto& span = lines[j].spans.front();
            const cv::Point2f middle =
                lines[j].line.point + lines[j].line.direction * (0.5f * (span.first + span.second));
            if (Turn(lines[i].line, lines[j].line) < kMaxOppositeTurn &&
                std::abs(lines[i].line.Inward(middle)) >= minApart && Facing(lines[i], lines[j]))
                pairs.emplace_back(i, j);
        }
    return pairs;
}

}  // namespace

std::vector<Quad> QuadsFromPairs(const std::vector<EdgeLine>& lines, double minArea, size_t most)
{
    std::vector<ScoredQuad> found;
    for (const auto& [i, j] : OppositePairs(lines, static_cast<float>(std::sqrt(minArea) / 3))) {
        const StraightLine& axis = lines[i].line;
        const auto ends = [&](const EdgeLine& line) {
            const auto [from, to] = Extent(line, line.line);
            std::array<cv::Point2f, 2> points = {line.line.point + line.line.direction * from,
                                                 line.line.point + line.line.direction * to};
            if (Along(axis, points[0]) > Along(axis, points[1]))
                std::swap(points[0], points[1]);
            return points;
        };
        const auto a = ends(lines[i]), b = ends(lines[j]);
        const Quad quad = Clockwise({a[0], a[1], b[1], b[0]});
        if (QuadArea(quad) >= minArea && IsPlausibleQuad(quad, 35))
            found.push_back({quad, lines[i].strength + lines[j].strength});
    }
    std::sort(found.begin(), found.end(), [](const ScoredQuad& x, const ScoredQuad& y) { return x.score > y.score; });
    std::vector<Quad> quads;
    for (size_t k = 0; k < std::min(most, found.size()); ++k)
        quads.push_back(found[k].quad);
    return quads;
}

std::vector<Quad> QuadsFromLines(const std::vector<EdgeLine>& lines, cv::Size size, double minArea, size_t most)
{
    const auto pairs = OppositePairs(lines, static_cast<float>(std::sqrt(minArea) / 3));
    std::vector<ScoredQuad> found;
    for (size_t p = 0; p < pairs.size(); ++p)
        for (size_t q = p + 1; q < pairs.size(); ++q) {
            const auto [a, c] = pairs[p];
            const auto [b, d] = pairs[q];
            if (a == b || a == d || c == b || c == d || Turn(lines[a].line, lines[b].line) < kMinCrossing)
                continue;
            if (auto quad = QuadOf({&lines[a], &lines[b], &lines[c], &lines[d]}, size, minArea))
                found.push_back(*quad);
        }
    std::sort(found.begin(), found.end(), [](const ScoredQuad& x, const ScoredQuad& y) { return x.score > y.score; });
    // Many fours of lines make nearly the same quadrilateral: the best of
    // each kind is kept.
    const float apart = 0.015f * std::hypot(static_cast<float>(size.width), static_cast<float>(size.height));
    std::vector<Quad> quads;
    for (size_t i = 0; i < found.size() && quads.size() < most; ++i)
        if (std::none_of(quads.begin(), quads.end(),
                         [&](const Quad& q) { return CornerDistance(q, found[i].quad) < apart; }))
            quads.push_back(found[i].quad);
    return quads;
}

}  // namespace velm::prx
