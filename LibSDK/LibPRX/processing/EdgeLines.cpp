#include "EdgeLines.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace velm::prx {
namespace {

// Segments join a line when this close to it (pixels) and this little
// turned from it (radians).
constexpr float kJoinDistance = 2.0f;
constexpr float kJoinTurn = 0.04f;
// Opposite sides of a document seen at a slant differ by less than this.
constexpr float kMaxOppositeTurn = 0.6f;
// The two pairs of sides cross at least at this angle.
constexpr float kMinCrossing = 0.8f;
constexpr float kMinSideCoverage = 0.33f;

float Along(const StraightLine &line, const cv::Point2f &p) { return (p - line.point).dot(line.direction); }

// Direction as an angle in [0, pi): which way a segment runs does not matter.
float Heading(const StraightLine &line)
{
    float a = std::atan2(line.direction.y, line.direction.x);
    if (a < 0)
        a += static_cast<float>(CV_PI);
    return a >= static_cast<float>(CV_PI) ? 0.0f : a;
}

float Turn(const StraightLine &a, const StraightLine &b)
{
    const float d = std::abs(Heading(a) - Heading(b));
    return std::min(d, static_cast<float>(CV_PI) - d);
}

bool Joins(const EdgeLine &line, const cv::Point2f &p, const cv::Point2f &q)
{
    return std::abs(line.line.Inward(p)) < kJoinDistance && std::abs(line.line.Inward(q)) < kJoinDistance &&
           Turn(line.line, LineThrough(p, q)) < kJoinTurn;
}

// The mean grey step across the segment from p to q.
float StepAcross(const cv::Mat &grey, const cv::Point2f &p, const cv::Point2f &q)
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

void AddSpan(EdgeLine &line, const cv::Point2f &p, const cv::Point2f &q, float step)
{
    const float a = Along(line.line, p), b = Along(line.line, q);
    line.spans.emplace_back(std::min(a, b), std::max(a, b));
    line.length += std::abs(b - a);
    line.strength += std::abs(b - a) * step;
}

} // namespace

float EdgeLine::Coverage(float from, float to) const
{
    if (to < from)
        std::swap(from, to);
    std::vector<std::pair<float, float>> inside;
    for (const auto &[a, b] : spans)
        if (b > from && a < to)
            inside.emplace_back(std::max(a, from), std::min(b, to));
    std::sort(inside.begin(), inside.end());
    float covered = 0, reached = from;
    for (const auto &[a, b] : inside) {
        covered += std::max(0.0f, b - std::max(a, reached));
        reached = std::max(reached, b);
    }
    return to > from ? covered / (to - from) : 0.0f;
}

std::vector<EdgeLine> FindEdgeLines(const cv::Mat &grey, float minLength, size_t most)
{
    std::vector<cv::Vec4f> segments;
    cv::createLineSegmentDetector(cv::LSD_REFINE_NONE)->detect(grey, segments);
    std::sort(segments.begin(), segments.end(), [](const cv::Vec4f &a, const cv::Vec4f &b) {
        return std::hypot(a[2] - a[0], a[3] - a[1]) > std::hypot(b[2] - b[0], b[3] - b[1]);
    });
    std::vector<EdgeLine> lines;
    for (const cv::Vec4f &s : segments) {
        const cv::Point2f p(s[0], s[1]), q(s[2], s[3]);
        if (cv::norm(q - p) < 0.25f * minLength)
            break;
        const auto joined = std::find_if(lines.begin(), lines.end(), [&](const EdgeLine &line) { return Joins(line, p, q); });
        const float step = StepAcross(grey, p, q);
        if (joined != lines.end()) {
            AddSpan(*joined, p, q, step);
            continue;
        }
        lines.push_back({LineThrough(p, q), {}, 0, 0});
        AddSpan(lines.back(), p, q, step);
    }
    lines.erase(std::remove_if(lines.begin(), lines.end(), [&](const EdgeLine &l) { return l.length < minLength; }),
                lines.end());
    std::sort(lines.begin(), lines.end(), [](const EdgeLine &a, const EdgeLine &b) { return a.strength > b.strength; });
    if (lines.size() > most)
        lines.resize(most);
    return lines;
}

namespace {

struct ScoredQuad {
    Quad quad;
    float score;
};

bool Within(const Quad &quad, cv::Size size, float margin)
{
    return std::all_of(quad.begin(), quad.end(), [&](const cv::Point2f &p) {
        return p.x > -margin && p.y > -margin && p.x < size.width + margin && p.y < size.height + margin;
    });
}

// The quadrilateral with its sides on a, b, c, d in turn (a and c one pair).
std::optional<ScoredQuad> QuadOf(const std::array<const EdgeLine *, 4> &sides, cv::Size size, double minArea)
{
    Quad corners; // corner i where side i meets side i + 1
    for (size_t i = 0; i < 4; ++i) {
        const auto p = Meet(sides[i]->line, sides[(i + 1) % 4]->line);
        if (!p)
            return std::nullopt;
        corners[i] = *p;
    }
    if (!Within(corners, size, 0.03f * std::max(size.width, size.height)) || QuadArea(corners) < minArea)
        return std::nullopt;
    float sum = 0, least = 1;
    for (size_t i = 0; i < 4; ++i) {
        const StraightLine &line = sides[i]->line;
        const float c = sides[i]->Coverage(Along(line, corners[(i + 3) % 4]), Along(line, corners[i]));
        sum += c;
        least = std::min(least, c);
    }
    const Quad quad = Clockwise(corners);
    if (least < kMinSideCoverage || !IsPlausibleQuad(quad, 35))
        return std::nullopt;
    return ScoredQuad{quad, sum / 4 * least};
}

std::vector<std::pair<size_t, size_t>> OppositePairs(const std::vector<EdgeLine> &lines, float minApart)
{
    std::vector<std::pair<size_t, size_t>> pairs;
    for (size_t i = 0; i < lines.size(); ++i)
        for (size_t j = i + 1; j < lines.size(); ++j) {
            const auto &span = lines[j].spans.front();
            const cv::Point2f middle = lines[j].line.point + lines[j].line.direction * (0.5f * (span.first + span.second));
            if (Turn(lines[i].line, lines[j].line) < kMaxOppositeTurn && std::abs(lines[i].line.Inward(middle)) >= minApart)
                pairs.emplace_back(i, j);
        }
    return pairs;
}

} // namespace

std::vector<Quad> QuadsFromLines(const std::vector<EdgeLine> &lines, cv::Size size, double minArea, size_t most)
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
    std::sort(found.begin(), found.end(), [](const ScoredQuad &x, const ScoredQuad &y) { return x.score > y.score; });
    std::vector<Quad> quads;
    for (size_t i = 0; i < found.size() && quads.size() < most; ++i)
        quads.push_back(found[i].quad);
    return quads;
}

} // namespace velm::prx
