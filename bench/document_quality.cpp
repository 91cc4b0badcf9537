// Document processing quality and speed on generated desk photos.
//
// The quality part (detection_quality.cpp) measures the document detector
// on the desk photos of bench/desk_photos, a tuning set and a held-out set.
// The speed part lays the printed A4 page of the simulated desk camera on a
// generated desk (any rotation, a slight perspective, desk colours from
// black to light wood, clutter, uneven lamp light with a soft shadow,
// sensor noise and the camera's JPEG compression) and times a 5 MP capture
// with automatic crop to a JPEG file through PRX_Process, against a plain
// OpenCV pipeline (decode, find the largest four-sided contour, warp,
// encode, write) measured in the same run, alternately.
//
// usage: bench_document_quality [PHOTOS_PER_SET [TIMED_CAPTURES]]
//   BENCH_TUNING_ONLY=1   measure the tuning set only (while tuning)
//   BENCH_DUMP=FOLDER     write the tuning photos found worst to FOLDER
//   BENCH_JOBS=N          measure N photos side by side (times then rough)
//   BENCH_WORST=N         list the N worst photos of each set (default 5)
#include "DocumentDetector.h"
#include "detection_quality.h"
#include "JobSteps.h"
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
constexpr double kTargetTimeRatio = 1.2;

struct Scene {
    cv::Mat frame; // BGR, as decoded from the camera's JPEG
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
    cv::Mat Desk(cv::RNG &rng, std::string &description) const
    {
        struct Kind {
            const char *name;
            cv::Scalar colour;
        };
        static const Kind kinds[] = {
            {"dark wood", {40, 60, 90}},  {"walnut", {30, 45, 70}},     {"grey laminate", {105, 108, 110}},
            {"black mat", {28, 28, 30}},  {"green felt", {50, 95, 45}}, {"light wood", {110, 150, 175}},
            {"blue board", {120, 80, 50}}};
        const Kind &kind = kinds[rng.uniform(0, static_cast<int>(std::size(kinds)))];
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

    Quad PagePose(cv::RNG &rng, std::string &description) const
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
        for (auto &corner : corners)
            corner += cv::Point2f(static_cast<float>(rng.uniform(-jitter, jitter)),
                                  static_cast<float>(rng.uniform(-jitter, jitter)));
        // Somewhere the whole page fits, with a margin.
        const cv::Rect2f box = cv::Rect2f(cv::boundingRect(std::vector<cv::Point2f>(corners.begin(), corners.end())));
        const float margin = 0.02f * kHeight;
        const float left = margin - box.x, right = kWidth - margin - (box.x + box.width);
        const float top = margin - box.y, bottom = kHeight - margin - (box.y + box.height);
        const cv::Point2f shift(left < right ? static_cast<float>(rng.uniform(left, right)) : (left + right) / 2,
                                top < bottom ? static_cast<float>(rng.uniform(top, bottom)) : (top + bottom) / 2);
        for (auto &corner : corners)
            corner += shift;
        return velm::prx::DocumentDetector::OrderCorners(corners);
    }

    void LayPage(cv::Mat &desk, const Quad &corners) const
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

    void Clutter(cv::Mat &desk, cv::RNG &rng, const Quad &page, std::string &description) const
    {
        const int count = rng.uniform(0, 5);
        description += ", " + std::to_string(count) + " things";
        for (int i = 0; i < count; ++i) {
            const cv::Point2f at(static_cast<float>(rng.uniform(0, kWidth)), static_cast<float>(rng.uniform(0, kHeight)));
            const bool onPage = cv::pointPolygonTest(std::vector<cv::Point2f>(page.begin(), page.end()), at, false) >= 0;
            switch (rng.uniform(0, 4)) {
            case 0: { // a pen, which may lie across the page's edge
                const double angle = rng.uniform(0.0, 180.0);
                cv::Point2f ends[4];
                cv::RotatedRect(at, cv::Size2f(static_cast<float>(rng.uniform(0.15, 0.25) * kWidth), 28.0f),
                                static_cast<float>(angle))
                    .points(ends);
                const std::vector<cv::Point> pen(ends, ends + 4);
                cv::fillConvexPoly(desk, pen, cv::Scalar(rng.uniform(10, 120), rng.uniform(10, 60), rng.uniform(10, 60)),
                                   cv::LINE_AA);
                break;
            }
            case 1: // a coin, off the page
                if (!onPage)
                    cv::circle(desk, at, rng.uniform(45, 70), cv::Scalar::all(rng.uniform(120, 170)), cv::FILLED,
                               cv::LINE_AA);
                break;
            case 2: // a phone, off the page
                if (!onPage) {
                    cv::Point2f body[4];
                    cv::RotatedRect(at, cv::Size2f(300, 600), static_cast<float>(rng.uniform(0.0, 180.0))).points(body);
                    const std::vector<cv::Point> phone(body, body + 4);
                    cv::fillConvexPoly(desk, phone, cv::Scalar::all(25), cv::LINE_AA);
                }
                break;
            default: // a sticky note, off the page
                if (!onPage)
                    cv::rectangle(desk, cv::Rect(cv::Point(at), cv::Size(150, 150)), cv::Scalar(90, 220, 235),
                                  cv::FILLED);
                break;
            }
        }
    }

    void Light(cv::Mat &desk, cv::RNG &rng) const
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
        if (rng.uniform(0.0, 1.0) < 0.5) { // the soft shadow of a hand or the camera arm
            cv::Mat shadow = cv::Mat::zeros(desk.size(), CV_32F);
            const cv::Point2f at(static_cast<float>(rng.uniform(0, kWidth)), static_cast<float>(rng.uniform(0, kHeight)));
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

double Median(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

// ---- The two capture pipelines --------------------------------------------

class Answer {
public:
    static void Callback(int32_t result, int32_t, int32_t, int32_t, const char16_t *, const char16_t *const *,
                         void *user)
    {
        auto *self = static_cast<Answer *>(user);
        const std::lock_guard lock(self->mutex_);
        self->result_ = result;
        self->done_ = true;
        self->wake_.notify_all();
    }
    int32_t Wait()
    {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [&] { return done_; });
        done_ = false;
        return result_;
    }

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    bool done_ = false;
    int32_t result_ = -1;
};

double LibPrxCapture(void *prx, const std::vector<uint8_t> &jpeg, const std::string &file)
{
    prx_job job;
    std::memset(&job, 0, sizeof job);
    for (size_t i = 0; i < file.size() && i + 1 < PRX_JOB_FILE_UNITS; ++i)
        job.file[i] = static_cast<char16_t>(file[i]);
    job.format = PRX_FORMAT_JPEG;
    job.quality = 85;
    job.processType = PRX_PROCESS_DOCUMENT;
    job.scanWide = 1;
    Answer answer;
    const auto start = std::chrono::steady_clock::now();
    if (PRX_Process(prx, &job, static_cast<uint32_t>(jpeg.size()), jpeg.data(), 0, nullptr, &Answer::Callback,
                    &answer, 0) != 0 ||
        answer.Wait() != 0) {
        std::fprintf(stderr, "PRX_Process failed\n");
        std::exit(1);
    }
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// What a developer writes with OpenCV alone: the largest four-sided
// contour of the edges, warped to its own size.
double OpenCvCapture(const std::vector<uint8_t> &jpeg, const std::string &file)
{
    const auto start = std::chrono::steady_clock::now();
    const cv::Mat image = cv::imdecode(jpeg, cv::IMREAD_COLOR);
    cv::Mat small, grey, edges;
    const double scale = 1024.0 / std::max(image.cols, image.rows);
    cv::resize(image, small, cv::Size(), scale, scale, cv::INTER_AREA);
    cv::cvtColor(small, grey, cv::COLOR_BGR2GRAY);
    cv::GaussianBlur(grey, grey, cv::Size(5, 5), 0);
    cv::Canny(grey, edges, 50, 150);
    std::vector<std::vector<cv::Point>> contours;
    cv::findContours(edges, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
    std::vector<cv::Point> best;
    double bestArea = 0;
    for (const auto &contour : contours) {
        std::vector<cv::Point> polygon;
        cv::approxPolyDP(contour, polygon, 0.02 * cv::arcLength(contour, true), true);
        const double area = cv::contourArea(polygon);
        if (polygon.size() == 4 && area > bestArea) {
            best = polygon;
            bestArea = area;
        }
    }
    cv::Mat out = image;
    if (!best.empty()) {
        std::array<cv::Point2f, 4> corners;
        for (size_t i = 0; i < 4; ++i)
            corners[i] = cv::Point2f(best[i]) * static_cast<float>(1.0 / scale);
        corners = velm::prx::DocumentDetector::OrderCorners(corners);
        const float width = static_cast<float>(std::max(cv::norm(corners[1] - corners[0]), cv::norm(corners[2] - corners[3])));
        const float height = static_cast<float>(std::max(cv::norm(corners[3] - corners[0]), cv::norm(corners[2] - corners[1])));
        const std::array<cv::Point2f, 4> target = {cv::Point2f(0, 0), cv::Point2f(width, 0), cv::Point2f(width, height),
                                                   cv::Point2f(0, height)};
        cv::warpPerspective(image, out, cv::getPerspectiveTransform(corners.data(), target.data()),
                            cv::Size(static_cast<int>(width), static_cast<int>(height)), cv::INTER_LINEAR);
    }
    std::vector<uint8_t> encoded;
    cv::imencode(".jpg", out, encoded, {cv::IMWRITE_JPEG_QUALITY, 85});
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char *>(encoded.data()),
                                                static_cast<std::streamsize>(encoded.size()));
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// ---- Report ----------------------------------------------------------------

void SpeedReport(const SceneGenerator &generator, int captures)
{
    const Scene scene = generator.Generate(1000);
    char folder[] = "/tmp/velm-bench-XXXXXX";
    if (mkdtemp(folder) == nullptr)
        std::exit(1);
    const std::string ours = std::string(folder) + "/prx.jpg", plain = std::string(folder) + "/opencv.jpg";
    void *prx = PRX_Create();
    if (prx == nullptr || PRX_Startup(prx, nullptr, u"/tmp") != 0) {
        std::fprintf(stderr, "LibPRX did not start\n");
        std::exit(1);
    }
    LibPrxCapture(prx, scene.jpeg, ours); // warm-up of both
    OpenCvCapture(scene.jpeg, plain);
    std::vector<double> prxTimes, openCvTimes;
    for (int i = 0; i < captures; ++i) {
        if (i % 2 == 0) {
            prxTimes.push_back(LibPrxCapture(prx, scene.jpeg, ours));
            openCvTimes.push_back(OpenCvCapture(scene.jpeg, plain));
        } else {
            openCvTimes.push_back(OpenCvCapture(scene.jpeg, plain));
            prxTimes.push_back(LibPrxCapture(prx, scene.jpeg, ours));
        }
    }
    PRX_Delete(prx);
    std::remove(ours.c_str());
    std::remove(plain.c_str());
    rmdir(folder);
    const double ratio = Median(prxTimes) / Median(openCvTimes);
    std::printf("5 MP capture, automatic crop, JPEG file (median of %d, alternating)\n", captures);
    std::printf("  PRX_Process        %8.1f ms\n", Median(prxTimes));
    std::printf("  plain OpenCV       %8.1f ms\n", Median(openCvTimes));
    std::printf("  ratio              %8.2f   (target <= %.1f: %s)\n", ratio, kTargetTimeRatio,
                ratio <= kTargetTimeRatio ? "met" : "NOT met");
}

} // namespace

int main(int argc, char **argv)
{
    velm::bench::DetectionQualityOptions quality;
    quality.photosPerSet = argc > 1 ? std::max(1, std::atoi(argv[1])) : 120;
    const int captures = argc > 2 ? std::max(1, std::atoi(argv[2])) : 15;
    const char *tuningOnly = std::getenv("BENCH_TUNING_ONLY");
    quality.tuningOnly = tuningOnly != nullptr && std::strcmp(tuningOnly, "1") == 0;
    const char *dump = std::getenv("BENCH_DUMP");
    quality.dumpFolder = dump != nullptr ? dump : "";
    const char *jobs = std::getenv("BENCH_JOBS");
    quality.jobs = jobs != nullptr ? std::max(1, std::atoi(jobs)) : 1;
    const char *worst = std::getenv("BENCH_WORST");
    quality.worst = worst != nullptr ? std::max(0, std::atoi(worst)) : 5;
    velm::bench::DetectionQualityReport(quality);
    const SceneGenerator generator;
    SpeedReport(generator, captures);
    return 0;
}
