// The face SDK stand-in on rendered faces: how often the same person is
// accepted and another person refused at the default threshold, on the
// people the feature was tuned on and on held-out people, and the frames per
// second of detection and comparison against OpenCV's stock detector alone.
//
//   bench_face_match [--dump DIR] [--parts]
#include "RenderedFaces.h"
#include "THFace.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The service compares int(100 x EF_Compare) with its threshold.
constexpr int kDefaultThreshold = 60;

// One enrolled person: the features of each view where a face was found and extracted, and in
// missed the views where either step failed.
struct Person {
    uint32_t number;
    std::vector<std::vector<uint8_t>> views;  // features of the views found
    int missed = 0;
};

// Looks for at most one face in a 24-bit frame, sizes the buffer to EF_Size zero bytes, then
// extracts from the detected position; false when no face is found or EF_Extract does not return
// 1. When where is given it receives the position even if extraction then fails, and on a failed
// detection the buffer is left as it was.
bool Feature(const cv::Mat& frame, std::vector<uint8_t>* feature, THFI_FacePos* where = nullptr)
{
    THFI_FacePos pos{};
    if (THFI_DetectFace(0, frame.data, 24, frame.cols, frame.rows, &pos, 1, 640) < 1)
        return false;
    feature->assign(static_cast<size_t>(EF_Size()), 0);
    if (where != nullptr)
        *where = pos;
    return EF_Extract(0, frame.data, frame.cols, frame.rows, 3, &pos, feature->data()) == 1;
}

// Renders every view of one person and keeps the features of the views that succeed. With a dump
// directory it also saves each frame marked with the face box and the eye points; on a missed view
// pos stays zeroed, so the marks are drawn at the origin.
Person Enrol(uint32_t number, const std::string& dump)
{
    Person person{number, {}, 0};
    for (int view = 0; view < facetest::kViews; ++view) {
        cv::Mat frame = facetest::RenderView(number, view);
        std::vector<uint8_t> feature;
        THFI_FacePos pos{};
        if (Feature(frame, &feature, &pos)) {
            person.views.push_back(feature);
        } else {
            ++person.missed;
        }
        if (!dump.empty()) {
            cv::rectangle(frame, cv::Rect(cv::Point(pos.left, pos.top), cv::Point(pos.right, pos.bottom)),
                          cv::Scalar(0, 255, 0));
            cv::circle(frame, cv::Point(pos.leftEyeX, pos.leftEyeY), 3, cv::Scalar(0, 0, 255), -1);
            cv::circle(frame, cv::Point(pos.rightEyeX, pos.rightEyeY), 3, cv::Scalar(0, 0, 255), -1);
            // main reads these files back by the same p<number>_v<view>.png names to build its
            // sheets.
            cv::imwrite(dump + "/p" + std::to_string(number) + "_v" + std::to_string(view) + ".png", frame);
        }
    }
    return person;
}

struct Rates {
    int genuine = 0, accepted = 0, impostor = 0, falseAccepted = 0, missed = 0, views = 0;
    std::vector<int> genuineScores, impostorScores;
};

// Genuine pairs are each unordered pair of one person's views (i < j); impostor pairs set each
// view of person a against every view of each later person b, so each cross pair is scored once.
// With two people of three views each, that gives 3 + 3 = 6 genuine and 3 x 3 = 9 impostor pairs.
// views counts kViews per person whether or not a view was found.
Rates Measure(const std::vector<Person>& people, int threshold)
{
    Rates rates;
    for (size_t a = 0; a < people.size(); ++a) {
        rates.missed += people[a].missed;
        rates.views += facetest::kViews;
        for (size_t i = 0; i < people[a].views.size(); ++i) {
            for (size_t j = i + 1; j < people[a].views.size(); ++j) {
                // The cast truncates toward zero as the service does, so a similarity of 0.599
                // scores 59 and is refused at 60.
                const int score = static_cast<int>(100 * EF_Compare(people[a].views[i].data(), people[a].views[j].data()));
                rates.genuineScores.push_back(score);
                ++rates.genuine;
                rates.accepted += score >= threshold;
            }
            for (size_t b = a + 1; b < people.size(); ++b)
                for (const std::vector<uint8_t>& other : people[b].views) {
                    const int score = static_cast<int>(100 * EF_Compare(people[a].views[i].data(), other.data()));
                    rates.impostorScores.push_back(score);
                    ++rates.impostor;
                    rates.falseAccepted += score >= threshold;
                }
        }
    }
    return rates;
}

// Prints 0 for a rate whose set has no pairs instead of dividing by zero.
void Report(const char* name, const Rates& r, int threshold)
{
    std::printf("%-10s views %d, not found %d; true matches %d/%d = %.3f, false matches %d/%d = %.4f (threshold %d)\n",
                name, r.views, r.missed, r.accepted, r.genuine, r.genuine ? double(r.accepted) / r.genuine : 0.0,
                r.falseAccepted, r.impostor, r.impostor ? double(r.falseAccepted) / r.impostor : 0.0, threshold);
}

// The score where the two kinds of error are about equal, for the record.
void EqualError(const char* name, const Rates& r)
{
    // bestGap starts at 2.0, above any possible gap of two rates, so threshold 0 is always taken
    // first; the strict < then keeps the lowest threshold among equal gaps.
    int best = 0;
    double bestGap = 2.0, rate = 0.0;
    // For each score t, the false reject rate is the share of genuine scores below t and the false
    // accept rate the share of impostor scores at or above it; e.g. 0.02 and 0.03 give a gap of
    // 0.01 and a reported rate of 0.025.
    for (int t = 0; t <= 100; ++t) {
        int fr = 0, fa = 0;
        for (int s : r.genuineScores)
            fr += s < t;
        for (int s : r.impostorScores)
            fa += s >= t;
        const double frr = r.genuine ? double(fr) / r.genuine : 0.0, far = r.impostor ? double(fa) / r.impostor : 0.0;
        if (std::abs(frr - far) < bestGap) {
            bestGap = std::abs(frr - far);
            best = t;
            rate = (frr + far) / 2.0;
        }
    }
    std::printf("%-10s equal error rate about %.3f at threshold %d\n", name, rate, best);
}

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

int main(int argc, char** argv)
{
    // Only --dump DIR is read; any other argument is skipped.
    std::string dump;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--dump") == 0 && i + 1 < argc)
            dump = argv[++i];
    // Both engines must start before Feature or EF_Compare is called.
    if (THFI_Create(1, nullptr) < 1 || EF_Init(1) < 1) {
        std::fprintf(stderr, "bench_face_match: the face SDK does not start (cascades or feadb.db missing?)\n");
        return 1;
    }
    std::vector<Person> tuning, heldOut;
    for (uint32_t p = 1; p <= facetest::kTuningPeople; ++p)
        tuning.push_back(Enrol(p, dump));
    // The held-out people are numbered from kHeldOutFirst and are as many as the tuning people.
    for (uint32_t p = facetest::kHeldOutFirst; p < facetest::kHeldOutFirst + facetest::kTuningPeople; ++p)
        heldOut.push_back(Enrol(p, dump));
    if (!dump.empty()) {
        // One sheet to look at: the first six people of each set, a row each.
        for (uint32_t first : {1u, facetest::kHeldOutFirst}) {
            std::vector<cv::Mat> rows;
            for (uint32_t p = first; p < first + 6; ++p) {
                std::vector<cv::Mat> row;
                for (int view = 0; view < facetest::kViews; ++view) {
                    cv::Mat image = cv::imread(dump + "/p" + std::to_string(p) + "_v" + std::to_string(view) + ".png");
                    cv::resize(image, image, cv::Size(256, 192), 0, 0, cv::INTER_AREA);
                    row.push_back(image);
                }
                cv::Mat joined;
                cv::hconcat(row, joined);
                rows.push_back(joined);
            }
            cv::Mat sheet;
            cv::vconcat(rows, sheet);
            cv::imwrite(dump + "/sheet" + std::to_string(first) + ".png", sheet);
        }
    }
    std::printf("face comparison: %u people x %d views each set, 640x480\n", facetest::kTuningPeople, facetest::kViews);
    const Rates t = Measure(tuning, kDefaultThreshold), h = Measure(heldOut, kDefaultThreshold);
    Report("tuning", t, kDefaultThreshold);
    Report("held-out", h, kDefaultThreshold);
    EqualError("tuning", t);
    EqualError("held-out", h);

    // Speed: a face's detection, feature and comparison per frame, against
    // OpenCV's stock detector (default cascade, default settings) alone on
    // the same frames.
    std::vector<cv::Mat> frames;
    // Eight frames, each person at view p % kViews.
    for (uint32_t p = 1; p <= 8; ++p)
        frames.push_back(facetest::RenderView(p, static_cast<int>(p % facetest::kViews)));
    cv::CascadeClassifier stock;
    if (!stock.load(VELM_HAAR_FRONTAL_FACE)) {
        std::fprintf(stderr, "bench_face_match: cannot load %s\n", VELM_HAAR_FRONTAL_FACE);
        return 1;
    }
    const int rounds = 5;
    std::vector<uint8_t> reference;
    Feature(frames[0], &reference);
    auto start = std::chrono::steady_clock::now();
    int n = 0;
    // Frames without a face still count, so the rate includes them at the cost of detection alone.
    for (int round = 0; round < rounds; ++round)
        for (const cv::Mat& frame : frames) {
            std::vector<uint8_t> feature;
            if (Feature(frame, &feature))
                EF_Compare(reference.data(), feature.data());
            ++n;
        }
    const double sdk = n / Seconds(start);
    start = std::chrono::steady_clock::now();
    n = 0;
    for (int round = 0; round < rounds; ++round)
        for (const cv::Mat& frame : frames) {
            cv::Mat grey;
            // The stock cascade runs on the grey image with detectMultiScale defaults.
            cv::cvtColor(frame, grey, cv::COLOR_BGR2GRAY);
            std::vector<cv::Rect> faces;
            stock.detectMultiScale(grey, faces);
            ++n;
        }
    const double plain = n / Seconds(start);
    // A ratio above 1 means the SDK's full path runs faster than the stock detector alone.
    std::printf("speed: detection + feature + comparison %.1f frames/s; stock OpenCV detection alone %.1f frames/s; "
                "ratio %.2f\n",
                sdk, plain, sdk / plain);
    // Released in the reverse order of their start.
    EF_Release();
    THFI_Release();
    return 0;
}
