// Document processing quality on generated desk photos.
//
// First the document detector on the desk photos of bench/desk_photos
// (detection_quality.cpp): a tuning set and a held-out set, by kind.
//
// Then the printed A4 page of the simulated desk camera on random desks:
// any rotation, a perspective of the camera looking slightly askew, desk
// colours from black to light wood, clutter (pens across the page edge,
// coins, a phone, sticky notes), uneven lamp light with a soft shadow,
// sensor noise and the camera's JPEG compression. Every page corner is
// known. The benchmark prints:
//   - the mean Jaccard index (intersection over union) of the detected
//     document against the true one, and the worst scenes;
//   - how often the QR code and the Code 128 of the page are read from
//     the flattened page.
// The time of a capture is bench_capture_cost's.
//
// usage: bench_document_quality [PHOTOS_PER_SET [SCENES]]
//   BENCH_TUNING_ONLY=1   measure the tuning set of desk photos only (while tuning)
//   BENCH_DUMP=FOLDER     write the tuning photos found worst to FOLDER
//   BENCH_JOBS=N          measure N desk photos side by side (times then rough)
//   BENCH_WORST=N         list the N worst desk photos of each set (default 5)
//   BENCH_FIRST=N         the tuning set from photo number N of its stream on
//   BENCH_KIND=NAME       every tuning photo made as kind NAME ("ID card",
//                         "several cards", "busy desk", ...)
#include "BarcodeReader.h"
#include "DeskScene.h"
#include "DocumentDetector.h"
#include "detection_quality.h"
#include "JobSteps.h"
#include "PerspectiveCorrector.h"
#include "SheetCanvas.h"
#include "common/LibPRX.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

namespace {

using Quad = std::array<cv::Point2f, 4>;

constexpr int kWidth = 2592;
constexpr int kHeight = 1944;
constexpr double kTargetJaccard = 0.98;

struct Scene {
    cv::Mat frame;  // BGR, as decoded from the camera's JPEG
    std::vector<uint8_t> jpeg;
    Quad corners;  // pixels: top-left, top-right, bottom-right, bottom-left of the page
    std::string description;
};

// ---- The scene generator ---------------------------------------------------

class SceneGenerator {
public:
    SceneGenerator() : page_(velm::sim::DrawPage()) {}

    Scene Generate(uint32_t seed) const
    {
        cv::RNG rng(0x5CE7E000u + seed * 7919u);
        Scene scene;
        cv::Mat desk = Desk(rng, scene.description);
        scene.corners = PagePose(rng, scene.description);
        LayPage(desk, scene.corners);
        Clutter(desk, rng, scene.corners, scene.description);
        Light(desk, rng);
        cv::Mat noise(desk.size(), CV_16SC3);
        rng.fill(noise, cv::RNG::NORMAL, 0, rng.uniform(1.5, 4.0));
        cv::Mat noisy;
        desk.convertTo(noisy, CV_16SC3);
        noisy += noise;
        noisy.convertTo(desk, CV_8UC3);
        cv::imencode(".jpg", desk, scene.jpeg, {cv::IMWRITE_JPEG_QUALITY, 90});
        scene.frame = cv::imdecode(scene.jpeg, cv::IMREAD_COLOR);
        return scene;
    }

private:
    cv::Mat Desk(cv::RNG& rng, std::string& description) const
    {
        struct Kind {
            const char* name;
            cv::Scalar colour;
        };
        static const Kind kinds[] = {{"dark wood", {40, 60, 90}},        {"walnut", {30, 45, 70}},
                                     {"grey laminate", {105, 108, 110}}, {"black mat", {28, 28, 30}},
                                     {"green felt", {50, 95, 45}},       {"light wood", {110, 150, 175}},
                                     {"blue board", {120, 80, 50}}};
        const Kind& kind = kinds[rng.uniform(0, static_cast<int>(std::size(kinds)))];
        description = kind.name;
        cv::Mat desk(kHeight, kWidth, CV_8UC3, kind.colour);
        // Grain: low-frequency mottling and fine stripes along a direction.
        cv::Mat mottle(kHeight / 16, kWidth / 16, CV_32F);
        rng.fill(mottle, cv::RNG::NORMAL, 0, 8);
        cv::resize(mottle, mottle, desk.size(), 0, 0, cv::INTER_CUBIC);
        const double angle = rng.uniform(0.0, CV_PI), period = rng.uniform(6.0, 30.0);
        cv::Mat grain(desk.size(), CV_32F);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                grain.at<float>(y, x) = static_cast<float>(
                    mottle.at<float>(y, x) + 6.0 * std::sin((x * std::cos(angle) + y * std::sin(angle)) / period));
        cv::Mat grain3;
        cv::merge(std::vector<cv::Mat>(3, grain), grain3);
        desk.convertTo(desk, CV_32FC3);
        desk += grain3;
        desk.convertTo(desk, CV_8UC3);
        return desk;
    }

    Quad PagePose(cv::RNG& rng, std::string& description) const
    {
        const bool landscape = rng.uniform(0.0, 1.0) < 0.2;
        const double height = rng.uniform(0.55, 0.88) * kHeight * (landscape ? 0.8 : 1.0);
        const double width = height * 210.0 / 297.0;
        const double turn = rng.uniform(-30.0, 30.0) + (landscape ? 90.0 : 0.0);
        description += " turned " + std::to_string(static_cast<int>(turn));
        std::array<cv::Point2f, 4> corners;
        cv::RotatedRect({0, 0}, cv::Size2f(static_cast<float>(width), static_cast<float>(height)),
                        static_cast<float>(turn))
            .points(corners.data());
        // Perspective: every corner moves a little on its own.
        const double jitter = 0.035 * std::hypot(width, height);
        for (auto& corner : corners)
            corner += cv::Point2f(static_cast<float>(rng.uniform(-jitter, jitter)),
                                  static_cast<float>(rng.uniform(-jitter, jitter)));
        // Somewhere the whole page fits, with a margin.
        const cv::Rect2f box = cv::Rect2f(cv::boundingRect(std::vector<cv::Point2f>(corners.begin(), corners.end())));
        const float margin = 0.02f * kHeight;
        const float left = margin - box.x, right = kWidth - margin - (box.x + box.width);
        const float top = margin - box.y, bottom = kHeight - margin - (box.y + box.height);
        const cv::Point2f shift(left < right ? static_cast<float>(rng.uniform(left, right)) : (left + right) / 2,
                                top < bottom ? static_cast<float>(rng.uniform(top, bottom)) : (top + bottom) / 2);
        for (auto& corner : corners)
            corner += shift;
        return velm::prx::DocumentDetector::OrderCorners(corners);
    }

    void LayPage(cv::Mat& desk, const Quad& corners) const
    {
        const std::array<cv::Point2f, 4> source = {cv::Point2f(0, 0), cv::Point2f(page_.cols, 0),
                                                   cv::Point2f(page_.cols, page_.rows), cv::Point2f(0, page_.rows)};
        // The corners come ordered around the page; the page's own top-left
        // is whichever corner the turn carried it to, so map in that order.
        const cv::Mat homography = cv::getPerspectiveTransform(source.data(), corners.data());
        cv::Mat warped, mask;
        cv::warpPerspective(page_, warped, homography, desk.size(), cv::INTER_AREA);
        cv::warpPerspective(cv::Mat(page_.size(), CV_8U, cv::Scalar(255)), mask, homography, desk.size(),
                            cv::INTER_LINEAR);
        warped.copyTo(desk, mask > 127);
    }

    void Clutter(cv::Mat& desk, cv::RNG& rng, const Quad& page, std::string& description) const
    {
        const int count = rng.uniform(0, 5);
        description += ", " + std::to_string(count) + " things";
        for (int i = 0; i < count; ++i) {
            const cv::Point2f at(static_cast<float>(rng.uniform(0, kWidth)),
                                 static_cast<float>(rng.uniform(0, kHeight)));
            const bool onPage =
                cv::pointPolygonTest(std::vector<cv::Point2f>(page.begin(), page.end()), at, false) >= 0;
            switch (rng.uniform(0, 4)) {
            case 0: {  // a pen, which may lie across the page's edge
                const double angle = rng.uniform(0.0, 180.0);
                cv::Point2f ends[4];
                cv::RotatedRect(at, cv::Size2f(static_cast<float>(rng.uniform(0.15, 0.25) * kWidth), 28.0f),
                                static_cast<float>(angle))
                    .points(ends);
                const std::vector<cv::Point> pen(ends, ends + 4);
                cv::fillConvexPoly(
                    desk, pen, cv::Scalar(rng.uniform(10, 120), rng.uniform(10, 60), rng.uniform(10, 60)), cv::LINE_AA);
                break;
            }
            case 1:  // a coin, off the page
                if (!onPage)
                    cv::circle(desk, at, rng.uniform(45, 70), cv::Scalar::all(rng.uniform(120, 170)), cv::FILLED,
                               cv::LINE_AA);
                break;
            case 2:  // a phone, off the page
                if (!onPage) {
                    cv::Point2f body[4];
                    cv::RotatedRect(at, cv::Size2f(300, 600), static_cast<float>(rng.uniform(0.0, 180.0))).points(body);
                    const std::vector<cv::Point> phone(body, body + 4);
                    cv::fillConvexPoly(desk, phone, cv::Scalar::all(25), cv::LINE_AA);
                }
                break;
            default:  // a sticky note, off the page
                if (!onPage)
                    cv::rectangle(desk, cv::Rect(cv::Point(at), cv::Size(150, 150)), cv::Scalar(90, 220, 235),
                                  cv::FILLED);
                break;
            }
        }
    }

    void Light(cv::Mat& desk, cv::RNG& rng) const
    {
        cv::Mat light(desk.size(), CV_32F);
        const cv::Point2f lamp(static_cast<float>(rng.uniform(0.0, 1.0) * kWidth),
                               static_cast<float>(rng.uniform(0.0, 1.0) * kHeight));
        const double fallOff = rng.uniform(0.1, 0.35), diagonal = std::hypot(kWidth, kHeight);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const double d = std::hypot(x - lamp.x, y - lamp.y) / diagonal;
                light.at<float>(y, x) = static_cast<float>(1.0 - fallOff * d * d * 2.0);
            }
        if (rng.uniform(0.0, 1.0) < 0.5) {  // the soft shadow of a hand or the camera arm
            cv::Mat shadow = cv::Mat::zeros(desk.size(), CV_32F);
            const cv::Point2f at(static_cast<float>(rng.uniform(0, kWidth)),
                                 static_cast<float>(rng.uniform(0, kHeight)));
            cv::ellipse(shadow, at, cv::Size(rng.uniform(200, 600), rng.uniform(100, 300)), rng.uniform(0.0, 180.0), 0,
                        360, cv::Scalar(rng.uniform(0.15, 0.3)), cv::FILLED);
            cv::GaussianBlur(shadow, shadow, cv::Size(0, 0), 60);
            light -= shadow;
        }
        cv::Mat light3;
        cv::merge(std::vector<cv::Mat>(3, light), light3);
        desk.convertTo(desk, CV_32FC3);
        desk = desk.mul(light3);
        desk.convertTo(desk, CV_8UC3);
    }

    cv::Mat page_;
};

// ---- Measures -------------------------------------------------------------

double Jaccard(const Quad& a, const Quad& b)
{
    const std::vector<cv::Point2f> pa(a.begin(), a.end()), pb(b.begin(), b.end());
    std::vector<cv::Point2f> overlap;
    const double inter = cv::intersectConvexConvex(pa, pb, overlap, true);
    const double areaA = cv::contourArea(pa), areaB = cv::contourArea(pb);
    return inter / (areaA + areaB - inter);
}

Quad InPixels(const velm::prx::DocumentQuad& quad, cv::Size size)
{
    Quad pixels;
    for (size_t i = 0; i < 4; ++i)
        pixels[i] = {quad.corners[i].x * size.width, quad.corners[i].y * size.height};
    return pixels;
}

// ---- Report ----------------------------------------------------------------

void QualityReport(const SceneGenerator& generator, int scenes)
{
    std::vector<std::pair<double, std::string>> scores;
    int qrRead = 0, barRead = 0;
    for (int i = 0; i < scenes; ++i) {
        const Scene scene = generator.Generate(static_cast<uint32_t>(i));
        const auto found = velm::prx::DocumentDetector().FindDocument(scene.frame);
        const double score = found ? Jaccard(InPixels(*found, scene.frame.size()), scene.corners) : 0.0;
        scores.emplace_back(score, "scene " + std::to_string(i) + ": " + scene.description);
        if (found) {
            const cv::Mat page = velm::prx::PerspectiveCorrector().Warp(scene.frame, *found);
            for (const auto& code : velm::prx::BarcodeReader().ReadAll(page)) {
                qrRead += code.type == "QRCode" && code.text == velm::sim::DeskScene::QrText();
                barRead += code.type == "Code128" && code.text == velm::sim::DeskScene::BarcodeText();
            }
        }
    }
    double sum = 0;
    for (const auto& score : scores)
        sum += score.first;
    const double mean = sum / scenes;
    std::sort(scores.begin(), scores.end());
    std::printf("document detection on %d generated %dx%d desk photos\n", scenes, kWidth, kHeight);
    std::printf("  mean Jaccard index  %.4f   (target >= %.2f: %s)\n", mean, kTargetJaccard,
                mean >= kTargetJaccard ? "met" : "NOT met");
    std::printf("  worst scenes:\n");
    for (size_t i = 0; i < std::min<size_t>(3, scores.size()); ++i)
        std::printf("    %.4f  %s\n", scores[i].first, scores[i].second.c_str());
    std::printf("barcodes read from the flattened page\n");
    std::printf("  QR code   %d of %d  (%.0f %%)\n", qrRead, scenes, 100.0 * qrRead / scenes);
    std::printf("  Code 128  %d of %d  (%.0f %%)\n", barRead, scenes, 100.0 * barRead / scenes);
}

}  // namespace

int main(int argc, char** argv)
{
    velm::bench::DetectionQualityOptions quality;
    quality.photosPerSet = argc > 1 ? std::max(1, std::atoi(argv[1])) : 120;
    const int scenes = argc > 2 ? std::max(1, std::atoi(argv[2])) : 40;
    const char* tuningOnly = std::getenv("BENCH_TUNING_ONLY");
    quality.tuningOnly = tuningOnly != nullptr && std::strcmp(tuningOnly, "1") == 0;
    const char* dump = std::getenv("BENCH_DUMP");
    quality.dumpFolder = dump != nullptr ? dump : "";
    const char* jobs = std::getenv("BENCH_JOBS");
    quality.jobs = jobs != nullptr ? std::max(1, std::atoi(jobs)) : 1;
    const char* worst = std::getenv("BENCH_WORST");
    quality.worst = worst != nullptr ? std::max(0, std::atoi(worst)) : 5;
    const char* first = std::getenv("BENCH_FIRST");
    quality.tuningFirst = first != nullptr ? std::max(0, std::atoi(first)) : 0;
    if (const char* kind = std::getenv("BENCH_KIND")) {
        quality.tuningKind = velm::deskphotos::KindNamed(kind);
        if (!quality.tuningKind) {
            std::fprintf(stderr, "BENCH_KIND: no kind of desk photo is called \"%s\"\n", kind);
            return 2;
        }
    }
    velm::bench::DetectionQualityReport(quality);
    const SceneGenerator generator;
    QualityReport(generator, scenes);
    return 0;
}
