#include "FaceDetector.h"

#include <dlfcn.h>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace velm::face {
namespace {

constexpr int kDefaultMinFace = 40;
constexpr double kWiden = 4.0 / 3.0;
constexpr double kPi = 3.14159265358979323846;
// Where the eyes, nose and mouth sit in the cascade's face box when the eye
// search finds nothing (fractions of its width and height).
constexpr double kEyeColumn = 0.31, kEyeRow = 0.39;
constexpr double kNoseRow = 0.60, kMouthRow = 0.78;

int Round(double value)
{
    return static_cast<int>(std::lround(value));
}

}  // namespace

std::string OwnFolder()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&OwnFolder), &info) == 0 || info.dli_fname == nullptr)
        return ".";
    const std::string path = info.dli_fname;
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

FaceDetector::FaceDetector(const std::string& folder)
{
    if (!faces_.load(folder + "/" + kFaceCascade))
        throw std::runtime_error("cannot load " + folder + "/" + kFaceCascade);
    if (!eyes_.load(folder + "/" + kEyeCascade))
        throw std::runtime_error("cannot load " + folder + "/" + kEyeCascade);
}

std::vector<THFI_FacePos> FaceDetector::Detect(const cv::Mat& bgr, int sampleSize, int minFace)
{
    cv::Mat grey;
    cv::cvtColor(bgr, grey, cv::COLOR_BGR2GRAY);
    double scale = 1.0;
    cv::Mat sampled = grey;
    const int longer = std::max(grey.cols, grey.rows);
    if (sampleSize > 0 && longer > sampleSize) {
        scale = static_cast<double>(sampleSize) / longer;
        cv::resize(grey, sampled, cv::Size(), scale, scale, cv::INTER_AREA);
    }
    // Local contrast: a dark face before a bright wall keeps its features,
    // which spreading the whole image's histogram would flatten.
    cv::createCLAHE(2.0, cv::Size(8, 8))->apply(sampled, sampled);
    const int smallest = minFace > 0 ? minFace : kDefaultMinFace;

    std::vector<cv::Rect> found;
    std::vector<int> neighbours;
    faces_.detectMultiScale(sampled, found, neighbours, 1.1, 3, 0, cv::Size(smallest, smallest));
    if (found.empty()) {
        // A camera that reads a wide sensor out into a 4:3 frame squeezes
        // faces sideways, beyond what the cascade was trained on: look
        // again with the width restored.
        cv::Mat widened;
        cv::resize(sampled, widened, cv::Size(), kWiden, 1.0, cv::INTER_LINEAR);
        faces_.detectMultiScale(widened, found, neighbours, 1.1, 3, 0, cv::Size(smallest, smallest));
        for (cv::Rect& r : found) {
            const int left = Round(r.x / kWiden), right = Round((r.x + r.width) / kWiden);
            r = cv::Rect(left, r.y, right - left, r.height);
        }
    }

    std::vector<THFI_FacePos> faces;
    for (size_t i = 0; i < found.size(); ++i) {
        const cv::Rect& r = found[i];
        const cv::Rect inImage = cv::Rect(Round(r.x / scale), Round(r.y / scale), Round(r.width / scale),
                                          Round(r.height / scale)) &
                                 cv::Rect(0, 0, grey.cols, grey.rows);
        if (inImage.area() > 0)
            faces.push_back(Describe(grey, inImage, neighbours[i]));
    }
    std::stable_sort(faces.begin(), faces.end(), [](const THFI_FacePos& a, const THFI_FacePos& b) {
        return (a.right - a.left) * (a.bottom - a.top) > (b.right - b.left) * (b.bottom - b.top);
    });
    return faces;
}

bool FaceDetector::FindEye(const cv::Mat& grey, const cv::Rect& window, cv::Point2d* eye)
{
    if (window.width < 8 || window.height < 8)
        return false;
    // The eye search runs at a fixed size, whatever the face's size.
    const double scale = 90.0 / window.width;
    cv::Mat part;
    cv::resize(grey(window), part, cv::Size(), scale, scale, scale < 1.0 ? cv::INTER_AREA : cv::INTER_LINEAR);
    cv::equalizeHist(part, part);
    std::vector<cv::Rect> found;
    eyes_.detectMultiScale(part, found, 1.1, 2, 0, cv::Size(18, 18));
    if (found.empty())
        return false;
    // The largest is the eye; brows and nostrils come out smaller.
    const cv::Rect best = *std::max_element(found.begin(), found.end(),
                                            [](const cv::Rect& a, const cv::Rect& b) { return a.area() < b.area(); });
    *eye = cv::Point2d(window.x + (best.x + best.width / 2.0) / scale, window.y + (best.y + best.height / 2.0) / scale);
    return true;
}

THFI_FacePos FaceDetector::Describe(const cv::Mat& grey, const cv::Rect& face, int neighbours)
{
    const double w = face.width, h = face.height;
    const cv::Point2d origin(face.x, face.y);
    cv::Point2d left = origin + cv::Point2d(kEyeColumn * w, kEyeRow * h);
    cv::Point2d right = origin + cv::Point2d((1.0 - kEyeColumn) * w, kEyeRow * h);
    const int top = face.y + Round(0.18 * h), height = Round(0.36 * h);
    const cv::Rect bounds(0, 0, grey.cols, grey.rows);
    const cv::Rect leftWindow = cv::Rect(face.x + Round(0.08 * w), top, Round(0.42 * w), height) & bounds;
    const cv::Rect rightWindow = cv::Rect(face.x + Round(0.50 * w), top, Round(0.42 * w), height) & bounds;
    cv::Point2d foundLeft, foundRight;
    const bool hasLeft = FindEye(grey, leftWindow, &foundLeft);
    const bool hasRight = FindEye(grey, rightWindow, &foundRight);
    if (hasLeft && hasRight) {
        const cv::Point2d span = foundRight - foundLeft;
        const double distance = std::hypot(span.x, span.y);
        // A pair the face cannot have (a brow taken for an eye, one eye
        // found twice) leaves the estimate from the box.
        if (distance > 0.25 * w && distance < 0.62 * w && std::abs(span.y) < 0.35 * distance) {
            left = foundLeft;
            right = foundRight;
        }
    } else if (hasLeft != hasRight) {
        // One eye: the other is its mirror image about the face's axis, at
        // the same height.
        const cv::Point2d eye = hasLeft ? foundLeft : foundRight;
        const cv::Point2d mirror(2.0 * (face.x + w / 2.0) - eye.x, eye.y);
        if (std::abs(eye.y - (face.y + kEyeRow * h)) < 0.12 * h && std::abs(mirror.x - eye.x) > 0.25 * w) {
            left = hasLeft ? eye : mirror;
            right = hasLeft ? mirror : eye;
        }
    }

    const cv::Point2d middle = (left + right) * 0.5;
    const cv::Point2d span = right - left;
    const double eyeDistance = std::max(1.0, std::hypot(span.x, span.y));
    // Down the face: perpendicular to the line between the eyes.
    const cv::Point2d down(-span.y / eyeDistance, span.x / eyeDistance);
    const double toNose = (kNoseRow - kEyeRow) * h, toMouth = (kMouthRow - kEyeRow) * h;

    THFI_FacePos pos{};
    pos.left = face.x;
    pos.top = face.y;
    pos.right = face.x + face.width;
    pos.bottom = face.y + face.height;
    pos.leftEyeX = Round(left.x);
    pos.leftEyeY = Round(left.y);
    pos.rightEyeX = Round(right.x);
    pos.rightEyeY = Round(right.y);
    pos.noseX = Round(middle.x + down.x * toNose);
    pos.noseY = Round(middle.y + down.y * toNose);
    pos.mouthX = Round(middle.x + down.x * toMouth);
    pos.mouthY = Round(middle.y + down.y * toMouth);
    // Turning the head moves the eyes off the box's axis; nodding moves
    // them up and down in it.
    const double off = std::clamp((middle.x - (face.x + w / 2.0)) / (0.5 * w), -1.0, 1.0);
    pos.yaw = Round(std::asin(off) * 180.0 / kPi * 2.0);
    const double rise = std::clamp((middle.y - (face.y + kEyeRow * h)) / (0.3 * h), -1.0, 1.0);
    pos.pitch = Round(std::asin(rise) * 180.0 / kPi);
    pos.roll = Round(std::atan2(span.y, span.x) * 180.0 / kPi);
    pos.confidence = std::clamp(50 + 5 * neighbours, 0, 100);
    return pos;
}

}  // namespace velm::face
