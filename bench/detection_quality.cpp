// Document detection measured on generated desk photos (bench/desk_photos):
// the Jaccard index of what LibPRX finds against the true corners, by kind
// of photo, on the tuning set and on the held-out set, which is never
// looked at while tuning; whether the corners come in the order the frame
// shows them; whether the codes of a page are read once it is flattened;
// and what the detection costs per 5 MP frame.
#include "detection_quality.h"

#include "BarcodeReader.h"
#include "DeskPhotos.h"
#include "DocumentDetector.h"
#include "PerspectiveCorrector.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace velm::bench {
namespace {

using deskphotos::DeskPhoto;
using deskphotos::PhotoKind;
using deskphotos::Quad;
using deskphotos::SeedSet;

// A set meets its target only when the mean Jaccard index over all its photos reaches
// kTargetJaccard; kGoodJaccard is the per-photo line used for the "<0.9" counts; kFivePixels
// scales every timing to a frame of five million pixels.
constexpr double kTargetJaccard = 0.98;
constexpr double kGoodJaccard = 0.9;
constexpr double kFivePixels = 5e6;

// The result for one photo, filled by Measure: index is the photo's number in its stream, so a
// tuning photo carries tuningFirst plus its slot; found holds the detected outlines in pixels, in
// the detector's own corner order.
struct Outcome {
    int index = 0;
    PhotoKind kind = PhotoKind::Page;
    bool hard = false;
    double jaccard = 0;
    bool orderChecked = false, orderRight = false;
    bool hasCodes = false, qrRead = false, barcodeRead = false;
    double msPerFiveMp = 0;
    double plainMsPerFiveMp = 0;  // the plain OpenCV reference on the same photo
    std::string description;
    std::vector<Quad> found;
};

// The found quad is replaced by its convex hull, so a quad whose corners cross still gives a
// convex polygon for intersectConvexConvex; a zero area returns 0 instead of dividing. Example:
// two 10x10 squares offset by 5 pixels overlap in 50, their union is 150, index 1/3.
double Jaccard(const Quad& a, const Quad& b)
{
    std::vector<cv::Point2f> pa, pb(b.begin(), b.end()), overlap;
    cv::convexHull(std::vector<cv::Point2f>(a.begin(), a.end()), pa);
    const double areaA = cv::contourArea(pa), areaB = cv::contourArea(pb);
    if (areaA <= 0 || areaB <= 0)
        return 0;
    const double inter = cv::intersectConvexConvex(pa, pb, overlap, true);
    return inter / (areaA + areaB - inter);
}

// Detector corners are fractions of the frame's width and height; x 0.25 on a 3264-wide frame
// becomes 816.
Quad InPixels(const prx::DocumentQuad& quad, cv::Size size)
{
    Quad pixels;
    for (size_t i = 0; i < 4; ++i)
        pixels[i] = {quad.corners[i].x * size.width, quad.corners[i].y * size.height};
    return pixels;
}

// Every found corner nearest the true corner of the same place in the order.
bool InOrder(const Quad& found, const Quad& truth)
{
    // Fails as soon as a found corner is strictly nearer some other true corner than its own; ties
    // count as in order. A correct outline whose order is shifted by one place therefore fails.
    for (size_t i = 0; i < 4; ++i)
        for (size_t j = 0; j < 4; ++j)
            if (j != i && cv::norm(found[i] - truth[j]) < cv::norm(found[i] - truth[i]))
                return false;
    return true;
}

// hasCodes is set before any reading, so the page counts in the denominator even when nothing is
// read. A code counts only when both its type and its text match the photo's, and any one match
// among several codes keeps the flag set.
void ReadCodes(const DeskPhoto& photo, const prx::DocumentQuad& quad, Outcome& outcome)
{
    outcome.hasCodes = true;
    const cv::Mat page = prx::PerspectiveCorrector().Warp(photo.frame, quad);
    for (const auto& code : prx::BarcodeReader().ReadAll(page)) {
        outcome.qrRead = outcome.qrRead || (code.type == "QRCode" && code.text == photo.qrText);
        outcome.barcodeRead = outcome.barcodeRead || (code.type == "Code128" && code.text == photo.barcodeText);
    }
}

// The reference for the detector's cost: what a developer writes with
// OpenCV alone, the largest four-sided outline of the Canny edges of a
// 1024-pixel copy.
void PlainContourSearch(const cv::Mat& frame)
{
    // The area found is never returned; the search runs only so its time can be compared. Scaling
    // puts the longer side at 1024: a 3264x2448 frame becomes 1024x768.
    cv::Mat small, grey, edges;
    const double scale = 1024.0 / std::max(frame.cols, frame.rows);
    cv::resize(frame, small, cv::Size(), scale, scale, cv::INTER_AREA);
    cv::cvtColor(small, grey, cv::COLOR_BGR2GRAY);
    cv::GaussianBlur(grey, grey, cv::Size(5, 5), 0);
    cv::Canny(grey, edges, 50, 150);
    std::vector<std::vector<cv::Point>> outlines;
    cv::findContours(edges, outlines, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
    double largest = 0;
    for (const auto& outline : outlines) {
        std::vector<cv::Point> polygon;
        // The outline is simplified with a tolerance of 2 % of its perimeter before the
        // four-corner test.
        cv::approxPolyDP(outline, polygon, 0.02 * cv::arcLength(outline, true), true);
        if (polygon.size() == 4)
            largest = std::max(largest, cv::contourArea(polygon));
    }
}

// Cost grows linearly with pixel count: 100 ms on a 1600x1200 frame (1.92 MP) reports about 260 ms
// per 5 MP.
double MsPerFiveMp(const std::chrono::steady_clock::time_point& start, const cv::Mat& frame)
{
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    return ms * kFivePixels / static_cast<double>(frame.total());
}

Outcome Measure(const DeskPhoto& photo, int index)
{
    Outcome outcome;
    outcome.index = index;
    outcome.kind = photo.kind;
    outcome.hard = photo.hard;
    outcome.description = photo.description;
    const auto start = std::chrono::steady_clock::now();
    std::vector<prx::DocumentQuad> found;
    // Several-card photos use FindObjects and may yield many quads; every other kind keeps at most
    // one document from FindDocument.
    if (photo.kind == PhotoKind::SeveralCards)
        found = prx::DocumentDetector().FindObjects(photo.frame);
    else if (auto one = prx::DocumentDetector().FindDocument(photo.frame))
        found.push_back(*one);
    // The detector's time is taken before the reference search starts and before the conversion to
    // pixels, so neither is counted in it.
    outcome.msPerFiveMp = MsPerFiveMp(start, photo.frame);
    const auto plainStart = std::chrono::steady_clock::now();
    PlainContourSearch(photo.frame);
    outcome.plainMsPerFiveMp = MsPerFiveMp(plainStart, photo.frame);
    for (const auto& quad : found)
        outcome.found.push_back(InPixels(quad, photo.frame.size()));
    // Each true document scores its best match; the photo, their mean.
    for (const Quad& truth : photo.documents) {
        double best = 0;
        for (const Quad& quad : outcome.found)
            best = std::max(best, Jaccard(quad, truth));
        outcome.jaccard += best / photo.documents.size();
    }
    // Order is judged only for a single document, with a clear orientation and an outline close
    // enough (above 0.8) that a missed document is not reported as a wrong order; the first found
    // quad is compared with the first true one.
    if (photo.kind != PhotoKind::SeveralCards && !found.empty() && photo.orientationClear && outcome.jaccard > 0.8) {
        outcome.orderChecked = true;
        outcome.orderRight = InOrder(outcome.found.front(), photo.documents.front());
    }
    // Codes are read only on photos that carry a QR text, from the first quad found.
    if (!photo.qrText.empty() && !found.empty())
        ReadCodes(photo, found.front(), outcome);
    return outcome;
}

// Counts, sums and the number of photos below kGoodJaccard for one row of the table; Mean is 0
// when nothing was added.
struct Tally {
    int count = 0, below = 0;
    double sum = 0;
    void Add(double jaccard)
    {
        ++count;
        sum += jaccard;
        below += jaccard < kGoodJaccard;
    }
    double Mean() const { return count ? sum / count : 0; }
};

std::string Cell(const Tally& tally)
{
    char text[64];
    std::snprintf(text, sizeof text, "%4d  %.4f  %4d", tally.count, tally.Mean(), tally.below);
    // An empty tally prints dashes laid out in the same width as a filled cell.
    return tally.count ? text : "   -       -     -";
}

// Each outcome goes into its kind, into "all photos", and, when hard, into "  of which hard"; kind
// keys take the same two-space prefix as the row labels PrintJaccard looks up.
std::map<std::string, Tally> TallyByKind(const std::vector<Outcome>& outcomes)
{
    std::map<std::string, Tally> byKind;
    for (const Outcome& o : outcomes) {
        byKind[std::string("  ") + deskphotos::KindName(o.kind)].Add(o.jaccard);
        byKind["all photos"].Add(o.jaccard);
        if (o.hard)
            byKind["  of which hard"].Add(o.jaccard);
    }
    return byKind;
}

// sets and names run in parallel. Looking rows up with operator[] inserts an empty tally for a
// kind a set never produced, which Cell prints as dashes; rows follow the kind enumeration, not
// the map's sorted order.
void PrintJaccard(const std::vector<std::vector<Outcome>>& sets, const std::vector<SeedSet>& names)
{
    std::vector<std::map<std::string, Tally>> tallies;
    std::printf("%-22s", "Jaccard index");
    for (size_t s = 0; s < sets.size(); ++s) {
        tallies.push_back(TallyByKind(sets[s]));
        std::printf("   %-9s  n   mean  <0.9", deskphotos::SetName(names[s]));
    }
    std::printf("\n");
    std::vector<std::string> rows;
    for (int k = 0; k < deskphotos::kPhotoKindCount; ++k)
        rows.push_back(std::string("  ") + deskphotos::KindName(static_cast<PhotoKind>(k)));
    rows.push_back("  of which hard");
    rows.push_back("all photos");
    for (const std::string& row : rows) {
        std::printf("%-22s", row.c_str());
        for (auto& tally : tallies)
            std::printf("   %s      ", Cell(tally[row]).c_str());
        std::printf("\n");
    }
    for (size_t s = 0; s < sets.size(); ++s) {
        const double mean = tallies[s]["all photos"].Mean();
        std::printf("%s: mean Jaccard %.4f (target >= %.2f: %s), %d photos below %.1f\n", deskphotos::SetName(names[s]),
                    mean, kTargetJaccard, mean >= kTargetJaccard ? "met" : "NOT met", tallies[s]["all photos"].below,
                    kGoodJaccard);
    }
}

// Takes the upper middle for an even count: {1, 2, 3, 4} gives 3; an empty list gives 0.
double Median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void PrintChecks(const std::vector<Outcome>& outcomes, SeedSet set)
{
    int ordered = 0, checked = 0, pages = 0, qr = 0, bars = 0;
    std::vector<double> costs, plainCosts;
    for (const Outcome& o : outcomes) {
        checked += o.orderChecked;
        ordered += o.orderRight;
        pages += o.hasCodes;
        qr += o.qrRead;
        bars += o.barcodeRead;
        costs.push_back(o.msPerFiveMp);
        plainCosts.push_back(o.plainMsPerFiveMp);
    }
    std::printf(
        "%s: corners from the top-left as seen %d of %d; codes read from the flattened page: "
        "QR %d of %d, Code 128 %d of %d\n",
        deskphotos::SetName(set), ordered, checked, qr, pages, bars, pages);
    // The ratio is of the two medians, not the median of per-photo ratios.
    std::printf("%s: detection %.1f ms per 5 MP frame (median), plain OpenCV contour search %.1f ms, ratio %.2f\n",
                deskphotos::SetName(set), Median(costs), Median(plainCosts), Median(costs) / Median(plainCosts));
}

// Sorts its own copy, lowest Jaccard first, so the caller's order is kept; the list stops at the
// number of photos when count is larger.
void PrintWorst(std::vector<Outcome> outcomes, SeedSet set, size_t count)
{
    std::sort(outcomes.begin(), outcomes.end(),
              [](const Outcome& a, const Outcome& b) { return a.jaccard < b.jaccard; });
    std::printf("%s: worst photos\n", deskphotos::SetName(set));
    for (size_t i = 0; i < std::min(count, outcomes.size()); ++i)
        std::printf("  %.4f  #%d %s\n", outcomes[i].jaccard, outcomes[i].index, outcomes[i].description.c_str());
}

// Lines are at least 2 pixels thick, one more for every 600 pixels of width; the filled red dot
// marks the corner the detector gives first. The picture is scaled to 1200 pixels wide, keeping
// its aspect.
void Dump(const DeskPhoto& photo, const Outcome& outcome, const std::string& folder)
{
    cv::Mat view = photo.frame.clone();
    const int thick = std::max(2, view.cols / 600);
    for (const Quad& truth : photo.documents)
        for (size_t i = 0; i < 4; ++i)
            cv::line(view, truth[i], truth[(i + 1) % 4], {0, 255, 0}, thick, cv::LINE_AA);
    for (const Quad& found : outcome.found) {
        for (size_t i = 0; i < 4; ++i)
            cv::line(view, found[i], found[(i + 1) % 4], {0, 0, 255}, thick, cv::LINE_AA);
        cv::circle(view, found[0], 6 * thick, {0, 0, 255}, cv::FILLED);
    }
    cv::resize(view, view, cv::Size(), 1200.0 / view.cols, 1200.0 / view.cols, cv::INTER_AREA);
    cv::imwrite(folder + "/tuning-" + std::to_string(outcome.index) + ".png", view);
}

// The photos of one set, measured by `jobs` threads side by side (the
// times are then only a rough guide).
std::vector<Outcome> MeasureSet(SeedSet set, const DetectionQualityOptions& options)
{
    // outcomes is sized up front so each thread writes only the slot it drew from next, and needs
    // no lock for it; each thread builds its own generator. The mutex serializes Dump alone. The
    // calling thread also runs work, so jobs of 1 starts no extra thread. Held-out photos are
    // always numbered from 0 and made in their own rotation of kinds.
    std::vector<Outcome> outcomes(options.photosPerSet);
    std::atomic<int> next{0};
    std::mutex dumping;
    const auto work = [&] {
        const deskphotos::DeskPhotoGenerator generator;
        for (int i = next++; i < options.photosPerSet; i = next++) {
            const bool tuning = set == SeedSet::Tuning;
            const int number = tuning ? options.tuningFirst + i : i;
            const DeskPhoto photo = tuning && options.tuningKind ? generator.Generate(set, number, *options.tuningKind)
                                                                 : generator.Generate(set, number);
            outcomes[i] = Measure(photo, number);
            // Dumping uses its own threshold of 0.97, apart from the report's targets.
            if (set == SeedSet::Tuning && !options.dumpFolder.empty() && outcomes[i].jaccard < 0.97) {
                const std::lock_guard lock(dumping);
                Dump(photo, outcomes[i], options.dumpFolder);
            }
        }
    };
    std::vector<std::thread> threads;
    for (int j = 1; j < options.jobs; ++j)
        threads.emplace_back(work);
    work();
    for (std::thread& thread : threads)
        thread.join();
    return outcomes;
}

}  // namespace

// The sets are measured one after another, so threads never mix photos of two sets; the result is
// true only when every set measured reaches kTargetJaccard.
bool DetectionQualityReport(const DetectionQualityOptions& options)
{
    std::vector<SeedSet> names = {SeedSet::Tuning};
    if (!options.tuningOnly)
        names.push_back(SeedSet::HeldOut);
    std::printf("document detection on generated desk photos, %d a set (1600x1200 to 3264x2448, about 20 %% hard)\n",
                options.photosPerSet);
    std::vector<std::vector<Outcome>> sets(names.size());
    for (size_t s = 0; s < names.size(); ++s)
        sets[s] = MeasureSet(names[s], options);
    PrintJaccard(sets, names);
    bool met = true;
    for (size_t s = 0; s < names.size(); ++s) {
        PrintChecks(sets[s], names[s]);
        PrintWorst(sets[s], names[s], static_cast<size_t>(options.worst));
        met = met && TallyByKind(sets[s])["all photos"].Mean() >= kTargetJaccard;
    }
    return met;
}

}  // namespace velm::bench
