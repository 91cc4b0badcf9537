// Fingerprint matching on synthetic fingers: the equal error rate of the
// minutiae comparison, its false accept and false reject rates at the
// threshold the sensor libraries use, and the time per extraction and per
// comparison against a plain Gabor filter bank over the same image.
//
// Two sets: the tuning set (finger ids from 0), which the extraction, the
// comparison and the threshold were tuned on, and the held-out set (ids from
// 1000), which was only ever measured.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "FingerRender.h"
#include "Minutiae.h"

namespace {

using Clock = std::chrono::steady_clock;
using velm::finger::Features;

double Ms(Clock::time_point since)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
}

double Median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The reference: sixteen Gabor filters over the image, the core of any
// ridge enhancement.
void GaborBank(const cv::Mat& image)
{
    cv::Mat f, out;
    image.convertTo(f, CV_32F);
    for (int b = 0; b < 16; ++b) {
        const cv::Mat k = cv::getGaborKernel({23, 23}, 4.5, b * CV_PI / 16, 9, 1, 0, CV_32F);
        cv::filter2D(f, out, CV_32F, k);
    }
}

struct Rates {
    double far = 0, frr = 0;
};

Rates At(const std::vector<int>& genuine, const std::vector<int>& impostor, int threshold)
{
    Rates r;
    r.frr = double(std::count_if(genuine.begin(), genuine.end(), [&](int s) { return s < threshold; })) /
            std::max<size_t>(1, genuine.size());
    r.far = double(std::count_if(impostor.begin(), impostor.end(), [&](int s) { return s >= threshold; })) /
            std::max<size_t>(1, impostor.size());
    return r;
}

// The equal error rate: the threshold where false accepts and false
// rejects cross, their mean there.
double EqualErrorRate(const std::vector<int>& genuine, const std::vector<int>& impostor, int* where)
{
    double best = 2, eer = 1;
    for (int t = 0; t <= 1001; ++t) {
        const Rates r = At(genuine, impostor, t);
        if (std::fabs(r.far - r.frr) < best) {
            best = std::fabs(r.far - r.frr);
            eer = (r.far + r.frr) / 2;
            *where = t;
        }
    }
    return eer;
}

struct SetResult {
    std::vector<int> genuine, impostor;
    std::vector<double> extractMs, referenceMs, compareMs;
    size_t minutiae = 0, prints = 0, unusable = 0;
};

SetResult Measure(uint32_t firstId, int fingers, int presses)
{
    SetResult out;
    std::vector<std::vector<Features>> features(fingers);
    for (int f = 0; f < fingers; ++f) {
        // Both sensor sizes of the family, one finger in three on the shorter.
        const cv::Size size = f % 3 == 2 ? cv::Size(256, 288) : cv::Size(256, 360);
        for (int p = 0; p < presses; ++p) {
            const cv::Mat image = velm::sim::RenderPress(firstId + f, p, size);
            auto start = Clock::now();
            features[f].push_back(velm::finger::Extract(image.data, image.cols, image.rows));
            out.extractMs.push_back(Ms(start));
            start = Clock::now();
            GaborBank(image);
            out.referenceMs.push_back(Ms(start));
            out.minutiae += features[f].back().minutiae.size();
            out.unusable += features[f].back().minutiae.size() < velm::finger::kMinUsableMinutiae;
            ++out.prints;
        }
    }
    const auto compare = [&](const Features& a, const Features& b) {
        const auto start = Clock::now();
        const int s = velm::finger::Compare(a, b);
        out.compareMs.push_back(Ms(start));
        return s;
    };
    for (int f = 0; f < fingers; ++f)
        for (int p = 0; p < presses; ++p)
            for (int q = p + 1; q < presses; ++q)
                out.genuine.push_back(compare(features[f][p], features[f][q]));
    // Every two fingers, twice, through presses chosen by their ids.
    for (int f = 0; f < fingers; ++f)
        for (int g = f + 1; g < fingers; ++g)
            for (int k = 0; k < 2; ++k)
                out.impostor.push_back(
                    compare(features[f][(f + g + k) % presses], features[g][(f * g + 3 * k) % presses]));
    return out;
}

void Report(const char* name, const SetResult& r)
{
    const int threshold = velm::finger::kMatchThreshold;
    const Rates at = At(r.genuine, r.impostor, threshold);
    int eerAt = 0;
    const double eer = EqualErrorRate(r.genuine, r.impostor, &eerAt);
    std::printf("%s: %zu prints, %.1f minutiae each, %zu with fewer than %zu\n", name, r.prints,
                double(r.minutiae) / std::max<size_t>(1, r.prints), r.unusable, velm::finger::kMinUsableMinutiae);
    std::printf("  genuine pairs %zu, impostor pairs %zu\n", r.genuine.size(), r.impostor.size());
    std::printf("  at threshold %d: FAR %.3f %%  FRR %.2f %%\n", threshold, 100 * at.far, 100 * at.frr);
    std::printf("  other thresholds:");
    for (int t : {80, 100, 140, 160, 200}) {
        const Rates o = At(r.genuine, r.impostor, t);
        std::printf("  %d: FAR %.2f %% FRR %.2f %%", t, 100 * o.far, 100 * o.frr);
    }
    std::printf("\n");
    std::printf("  EER %.2f %% (at score %d)  target < 2 %%: %s\n", 100 * eer, eerAt, eer < 0.02 ? "PASS" : "FAIL");
}

}  // namespace

int main(int argc, char** argv)
{
    const int fingers = argc > 1 ? std::atoi(argv[1]) : 50;
    const int presses = argc > 2 ? std::atoi(argv[2]) : 8;
    const std::string only = argc > 3 ? argv[3] : "both";
    if (fingers < 2 || presses < 2) {
        std::fprintf(stderr, "usage: %s [FINGERS >= 2 [PRESSES >= 2 [tuning|held-out|both]]]\n", argv[0]);
        return 2;
    }
    cv::setNumThreads(1);  // one core, like a sensor library's worker
    std::vector<double> extract, reference, compare;
    for (const auto& [name, first] : {std::pair<const char*, uint32_t>{"tuning", 0}, {"held-out", 1000}}) {
        if (only != "both" && only != name)
            continue;
        const SetResult r = Measure(first, fingers, presses);
        Report(first ? "held-out set (ids 1000..)" : "tuning set (ids 0..)", r);
        extract.insert(extract.end(), r.extractMs.begin(), r.extractMs.end());
        reference.insert(reference.end(), r.referenceMs.begin(), r.referenceMs.end());
        compare.insert(compare.end(), r.compareMs.begin(), r.compareMs.end());
    }
    const double e = Median(extract), ref = Median(reference), c = Median(compare);
    std::printf("time (medians, one thread): extraction %.2f ms, comparison %.3f ms; 16 Gabor filters %.2f ms\n", e, c,
                ref);
    std::printf("ratio extraction/Gabor bank %.2f, comparison/Gabor bank %.3f\n", e / ref, c / ref);
    return 0;
}
