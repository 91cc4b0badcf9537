// Cost of a 5 MP capture with automatic crop: PRX_Process (process type 2,
// the capture's own resolution, JPEG file) against a plain OpenCV pipeline
// doing the same (decode, the largest four-sided contour of the Canny
// edges on a 1024-pixel copy, warp, encode, write), measured alternately in
// the same run on the same desk frames. Prints the medians and their ratio,
// of the time a capture takes (wall clock: what the page waits) and of the
// processor time it uses (all threads: what it costs a busy machine, where
// a second thread gains nothing).
//
// The frames are drawn here: the printed A4 page of the simulated camera
// laid on a plain wooden desk at a few poses (upright, turned, landscape),
// with a lamp's fall-off, sensor noise and the camera's JPEG compression.
// They only have to look like a desk photo to both pipelines; detection
// quality is measured elsewhere (bench_document_quality).
//
// usage: bench_capture_cost [TIMED_CAPTURES_PER_FRAME]   (default 9)
#include "SheetCanvas.h"
#include "common/LibPRX.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <time.h>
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

constexpr int kWidth = 2592;
constexpr int kHeight = 1944;
constexpr double kTargetRatio = 0.8;

using Quad = std::array<cv::Point2f, 4>;

// ---- The desk frames --------------------------------------------------------

struct Pose {
    const char* name;
    Quad corners;  // the page's top-left, top-right, bottom-right, bottom-left in frame pixels
};

const Pose kPoses[] = {
    {"upright", {{{760, 160}, {1850, 175}, {1870, 1720}, {735, 1705}}}},
    {"turned", {{{960, 90}, {2030, 360}, {1660, 1840}, {590, 1560}}}},
    {"landscape", {{{2250, 330}, {2270, 1560}, {420, 1600}, {380, 300}}}},
};

std::vector<uint8_t> DeskFrame(const cv::Mat& page, const Pose& pose, uint32_t seed)
{
    cv::RNG rng(seed);
    cv::Mat desk(kHeight, kWidth, CV_8UC3, cv::Scalar(70, 105, 140));
    cv::Mat mottle(kHeight / 32, kWidth / 32, CV_8UC3);
    rng.fill(mottle, cv::RNG::NORMAL, 0, 10);
    cv::resize(mottle, mottle, desk.size(), 0, 0, cv::INTER_CUBIC);
    desk += mottle;
    const Quad source = {cv::Point2f(0, 0), cv::Point2f(static_cast<float>(page.cols), 0),
                         cv::Point2f(static_cast<float>(page.cols), static_cast<float>(page.rows)),
                         cv::Point2f(0, static_cast<float>(page.rows))};
    const cv::Mat homography = cv::getPerspectiveTransform(source.data(), pose.corners.data());
    cv::Mat warped, mask;
    cv::warpPerspective(page, warped, homography, desk.size(), cv::INTER_AREA);
    cv::warpPerspective(cv::Mat(page.size(), CV_8U, cv::Scalar(255)), mask, homography, desk.size());
    warped.copyTo(desk, mask > 127);
    // A lamp to the upper left: light falls off across the desk.
    cv::Mat light(kHeight, kWidth, CV_32F);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            light.at<float>(y, x) = 1.0f - 0.25f * static_cast<float>(std::hypot(x, y) / std::hypot(kWidth, kHeight));
    cv::Mat lit;
    cv::merge(std::vector<cv::Mat>(3, light), light);
    desk.convertTo(lit, CV_32FC3);
    lit = lit.mul(light);
    cv::Mat noise(desk.size(), CV_32FC3);
    rng.fill(noise, cv::RNG::NORMAL, 0, 2.5);
    lit += noise;
    lit.convertTo(desk, CV_8UC3);
    std::vector<uint8_t> jpeg;
    cv::imencode(".jpg", desk, jpeg, {cv::IMWRITE_JPEG_QUALITY, 90});
    return jpeg;
}

// ---- The two pipelines ------------------------------------------------------

double Median(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

// Wall-clock and processor time of one capture, in milliseconds.
struct Cost {
    double wall = 0;
    double cpu = 0;
};

double ProcessCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

class Stopwatch {
public:
    Cost Read() const
    {
        return {std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wall_).count(),
                ProcessCpuMs() - cpu_};
    }

private:
    std::chrono::steady_clock::time_point wall_ = std::chrono::steady_clock::now();
    double cpu_ = ProcessCpuMs();
};

class Answer {
public:
    static void Callback(int32_t result, int32_t, int32_t, int32_t, const char16_t*, const char16_t* const*, void* user)
    {
        auto* self = static_cast<Answer*>(user);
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

// The job the service fills for ID_GrabImage with process type 2 and a
// dpi of 0 on a camera capturing at the frame's size.
Cost LibPrxCapture(void* prx, const std::vector<uint8_t>& jpeg, const std::string& file)
{
    prx_job job;
    std::memset(&job, 0, sizeof job);
    for (size_t i = 0; i < file.size() && i + 1 < PRX_JOB_FILE_UNITS; ++i)
        job.file[i] = static_cast<char16_t>(file[i]);
    job.model = 1;
    job.format = PRX_FORMAT_JPEG;
    job.quality = 85;
    job.processType = PRX_PROCESS_DOCUMENT;
    job.scanWide = 1;
    job.captureWidth = kWidth;
    job.captureHeight = kHeight;
    job.contrast = 10;
    Answer answer;
    const Stopwatch stopwatch;
    if (PRX_Process(prx, &job, static_cast<uint32_t>(jpeg.size()), jpeg.data(), 0, nullptr, &Answer::Callback, &answer,
                    0) != 0 ||
        answer.Wait() != 0) {
        std::fprintf(stderr, "capture_cost: PRX_Process failed\n");
        std::exit(1);
    }
    return stopwatch.Read();
}

// What a developer writes with OpenCV alone: the largest four-sided
// contour of the edges, warped to its own size.
Cost OpenCvCapture(const std::vector<uint8_t>& jpeg, const std::string& file)
{
    const Stopwatch stopwatch;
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
    for (const auto& contour : contours) {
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
        // Ordered around the centre, starting at the top-left.
        Quad corners;
        cv::Point2f centre(0, 0);
        for (size_t i = 0; i < 4; ++i) {
            corners[i] = cv::Point2f(best[i]) * static_cast<float>(1.0 / scale);
            centre += corners[i] * 0.25f;
        }
        const auto angle = [&](const cv::Point2f& p) {
            const double a = std::atan2(p.y - centre.y, p.x - centre.x);
            return a < -3.0 * CV_PI / 4.0 ? a + 2.0 * CV_PI : a;
        };
        std::sort(corners.begin(), corners.end(), [&](const auto& a, const auto& b) { return angle(a) < angle(b); });
        const float width =
            static_cast<float>(std::max(cv::norm(corners[1] - corners[0]), cv::norm(corners[2] - corners[3])));
        const float height =
            static_cast<float>(std::max(cv::norm(corners[3] - corners[0]), cv::norm(corners[2] - corners[1])));
        const Quad target = {cv::Point2f(0, 0), cv::Point2f(width, 0), cv::Point2f(width, height),
                             cv::Point2f(0, height)};
        cv::warpPerspective(image, out, cv::getPerspectiveTransform(corners.data(), target.data()),
                            cv::Size(static_cast<int>(width), static_cast<int>(height)), cv::INTER_LINEAR);
    }
    std::vector<uint8_t> encoded;
    cv::imencode(".jpg", out, encoded, {cv::IMWRITE_JPEG_QUALITY, 85});
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(encoded.data()), static_cast<std::streamsize>(encoded.size()));
    return stopwatch.Read();
}

}  // namespace

int main(int argc, char** argv)
{
    const int captures = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    const cv::Mat page = velm::sim::DrawPage();
    char folder[] = "/tmp/velm-bench-XXXXXX";
    if (mkdtemp(folder) == nullptr)
        return 1;
    const std::string ours = std::string(folder) + "/prx.jpg", plain = std::string(folder) + "/opencv.jpg";
    void* prx = PRX_Create();
    if (prx == nullptr || PRX_Startup(prx, nullptr, u"/tmp") != 0) {
        std::fprintf(stderr, "capture_cost: LibPRX did not start\n");
        return 1;
    }
    std::printf("5 MP capture (%dx%d), automatic crop, own resolution, JPEG file; medians in ms\n", kWidth, kHeight);
    std::printf("  %-10s %10s %12s %6s   %10s %12s %6s\n", "frame", "PRX wall", "OpenCV wall", "ratio", "PRX cpu",
                "OpenCV cpu", "ratio");
    const auto report = [](const char* name, const std::vector<Cost>& prx, const std::vector<Cost>& openCv) {
        const auto median = [](const std::vector<Cost>& costs, double Cost::*part) {
            std::vector<double> values;
            for (const Cost& cost : costs)
                values.push_back(cost.*part);
            return Median(values);
        };
        const double prxWall = median(prx, &Cost::wall), openCvWall = median(openCv, &Cost::wall);
        const double prxCpu = median(prx, &Cost::cpu), openCvCpu = median(openCv, &Cost::cpu);
        std::printf("  %-10s %10.1f %12.1f %6.2f   %10.1f %12.1f %6.2f\n", name, prxWall, openCvWall,
                    prxWall / openCvWall, prxCpu, openCvCpu, prxCpu / openCvCpu);
        return prxWall / openCvWall;
    };
    std::vector<Cost> prxAll, openCvAll;
    uint32_t seed = 1;
    for (const Pose& pose : kPoses) {
        const std::vector<uint8_t> jpeg = DeskFrame(page, pose, seed++);
        LibPrxCapture(prx, jpeg, ours);  // warm-up of both
        OpenCvCapture(jpeg, plain);
        std::vector<Cost> prxFrame, openCvFrame;
        for (int i = 0; i < captures; ++i) {
            // Alternating which goes first evens out a machine that is
            // busier at one moment than the next.
            if (i % 2 == 0) {
                prxFrame.push_back(LibPrxCapture(prx, jpeg, ours));
                openCvFrame.push_back(OpenCvCapture(jpeg, plain));
            } else {
                openCvFrame.push_back(OpenCvCapture(jpeg, plain));
                prxFrame.push_back(LibPrxCapture(prx, jpeg, ours));
            }
        }
        report(pose.name, prxFrame, openCvFrame);
        prxAll.insert(prxAll.end(), prxFrame.begin(), prxFrame.end());
        openCvAll.insert(openCvAll.end(), openCvFrame.begin(), openCvFrame.end());
    }
    PRX_Delete(prx);
    std::remove(ours.c_str());
    std::remove(plain.c_str());
    rmdir(folder);
    const double ratio = report("all", prxAll, openCvAll);
    std::printf("  wall-clock ratio over all %zu captures each: %.2f (target <= %.1f: %s, information only)\n",
                prxAll.size(), ratio, kTargetRatio, ratio <= kTargetRatio ? "met" : "NOT met");
    return 0;
}
