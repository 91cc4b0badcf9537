/*
 * Judges a detected face in two ways: WearsMask looks at one frame, while LivenessTracker::Score
 * builds evidence across the frames of one channel. Both first align the face through FaceFeature
 * to the small upright image that CheckModel describes, and their fixed pixel regions assume that
 * geometry. Score remembers the previous upright face, the previous face box and its grey pixels,
 * so calls for one face must come in frame order; Reset clears that memory.
 */
#include "FaceChecks.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace velm::face {
namespace {

// Shares of the new frame's evidence against what is remembered.
constexpr double kBlinkFade = 0.9, kMotionFade = 0.85, kPhotoFade = 0.7;

cv::Rect FaceBox(const THFI_FacePos& pos, const cv::Mat& image)
{
    return cv::Rect(cv::Point(pos.left, pos.top), cv::Point(pos.right, pos.bottom)) &
           cv::Rect(0, 0, image.cols, image.rows);
}

double MeanOver(const cv::Mat& image, const cv::Rect& region)
{
    // Clipping first keeps a region that reaches past the image from failing; only the first
    // channel's mean is returned.
    return cv::mean(image(region & cv::Rect(0, 0, image.cols, image.rows)))[0];
}

// The printed photo's cues on this frame, 0..1: long straight edges in a
// ring around the face (the paper's edge, the print's border) and a gloss
// of nearly white, colourless pixels over the face.
double PhotoCue(const cv::Mat& bgr, const cv::Rect& box)
{
    const int w = box.width, h = box.height;
    // Twice the face's width and height, centred on it. A 100 x 100 box at (200, 150) gives 200 x
    // 200 at (150, 100), which is then clipped to the frame.
    const cv::Rect around = cv::Rect(box.x - w / 2, box.y - h / 2, 2 * w, 2 * h) & cv::Rect(0, 0, bgr.cols, bgr.rows);
    cv::Mat grey, edges;
    cv::cvtColor(bgr(around), grey, cv::COLOR_BGR2GRAY);
    cv::Canny(grey, edges, 60, 150);
    // Only the ring: the face's own edges do not count.
    cv::Rect inner = cv::Rect(box.x - around.x - w / 10, box.y - around.y - h / 10, w + w / 5, h + h / 5);
    // The box is widened by a tenth on each side, shifted into the ring's coordinates, and clipped
    // because the ring itself may have been clipped.
    edges(inner & cv::Rect(0, 0, edges.cols, edges.rows)).setTo(0);
    std::vector<cv::Vec4i> lines;
    cv::HoughLinesP(edges, lines, 1, CV_PI / 180, 60, 0.9 * std::min(w, h), 4);
    int straight = 0;
    for (const cv::Vec4i& l : lines) {
        const double angle = std::abs(std::atan2(l[3] - l[1], l[2] - l[0])) * 180.0 / CV_PI;
        // Roughly level or upright; the wall's corners and the shoulders are neither.
        if (angle < 12.0 || angle > 168.0 || std::abs(angle - 90.0) < 12.0)
            ++straight;
    }
    cv::Mat hsv;
    cv::cvtColor(bgr(box), hsv, cv::COLOR_BGR2HSV);
    cv::Mat shiny;
    cv::inRange(hsv, cv::Scalar(0, 0, 225), cv::Scalar(180, 40, 255), shiny);
    const double gloss = cv::countNonZero(shiny) / static_cast<double>(std::max(1, box.area()));
    // Two straight lines give at most 0.7. Gloss over 1% adds up to 0.5, reaching the full 0.5 at
    // 5%. Two lines with 3% gloss give 0.7 + 0.25 = 0.95.
    return std::clamp(0.35 * std::min(straight, 2) + std::clamp((gloss - 0.01) / 0.04, 0.0, 1.0) * 0.5, 0.0, 1.0);
}

}  // namespace

FaceModel CheckModel()
{
    FaceModel model;
    model.alignWidth = 64;
    model.alignHeight = 72;
    model.eyeRow = 26;
    model.eyeDistance = 28;
    return model;
}

bool WearsMask(const cv::Mat& bgr, const THFI_FacePos& pos)
{
    const FaceModel model = CheckModel();
    const cv::Mat upright = FaceFeature(model).Align(bgr, pos);
    if (upright.empty())
        return false;
    cv::Mat lab;
    cv::cvtColor(upright, lab, cv::COLOR_BGR2Lab);
    const int w = model.alignWidth, eye = model.eyeRow, d = model.eyeDistance;
    // Cheeks just under the eyes, beside the nose; the lower face from
    // below the nose's tip to the chin.
    const cv::Rect leftCheek(w / 2 - d / 2 - 4, eye + 5, 8, 6), rightCheek(w / 2 + d / 2 - 4, eye + 5, 8, 6);
    // With the 64 x 72 model the cheeks are 8 x 6 patches at x 14 and x 42 from row 31, and the
    // lower face is 28 x 21 from (18, 47).
    const cv::Rect lower(w / 2 - d / 2, eye + d * 3 / 4, d, d * 3 / 4);
    const cv::Scalar skin = (cv::mean(lab(leftCheek)) + cv::mean(lab(rightCheek))) * 0.5;
    cv::Scalar lowerMean, lowerSpread;
    cv::meanStdDev(lab(lower & cv::Rect(0, 0, lab.cols, lab.rows)), lowerMean, lowerSpread);
    const double hue = std::hypot(lowerMean[1] - skin[1], lowerMean[2] - skin[2]);
    // 8-bit Lab stores a and b offset by 128, so this is the lower face's distance from grey.
    const double lowerChroma = std::hypot(lowerMean[1] - 128.0, lowerMean[2] - 128.0);
    const bool otherHue = hue > 12.0;
    const bool paleCloth = lowerMean[0] - skin[0] > 25.0 && lowerChroma < 10.0;
    return otherHue || paleCloth;
}

void LivenessTracker::Reset()
{
    previousUpright_.release();
    previousFace_.release();
    blink_ = motion_ = photo_ = 0.0;
}

float LivenessTracker::Score(const cv::Mat& bgr, const THFI_FacePos& pos)
{
    const cv::Rect box = FaceBox(pos, bgr);
    const FaceModel model = CheckModel();
    cv::Mat upright = FaceFeature(model).Align(bgr, pos);
    // A face under 16 pixels, or one that cannot be aligned, scores 0 and leaves the remembered
    // state untouched.
    if (box.width < 16 || box.height < 16 || upright.empty())
        return 0.0f;
    cv::cvtColor(upright, upright, cv::COLOR_BGR2GRAY);
    cv::GaussianBlur(upright, upright, cv::Size(3, 3), 0);
    cv::Mat grey;
    cv::cvtColor(bgr, grey, cv::COLOR_BGR2GRAY);

    double blinkCue = 0.0, motionCue = 0.0;
    if (!previousUpright_.empty() && previousUpright_.size() == upright.size()) {
        cv::Mat change;
        cv::absdiff(upright, previousUpright_, change);
        const int w = model.alignWidth, eye = model.eyeRow, d = model.eyeDistance;
        const double eyes = (MeanOver(change, cv::Rect(w / 2 - d / 2 - 7, eye - 5, 14, 10)) +
                             MeanOver(change, cv::Rect(w / 2 + d / 2 - 7, eye - 5, 14, 10))) /
                            2.0;
        const double rest = (MeanOver(change, cv::Rect(w / 2 - d / 2 - 6, eye + 10, 12, 12)) +
                             MeanOver(change, cv::Rect(w / 2 + d / 2 - 6, eye + 10, 12, 12)) +
                             MeanOver(change, cv::Rect(w / 2 - 8, eye + 26, 16, 8))) /
                            3.0;
        // Eyes must change well beyond the rest of the face. Eyes 8 and rest 2 give (8 - 3 - 2) /
        // 8 = 0.375.
        blinkCue = std::clamp((eyes - 1.5 * rest - 2.0) / 8.0, 0.0, 1.0);
    }
    // The previous face box, in both frames: how far its content moved.
    const cv::Rect same = previousBox_ & cv::Rect(0, 0, grey.cols, grey.rows);
    // Skipped on the first frame after Reset, or when the previous box, clipped to this frame, no
    // longer matches the saved pixels' size.
    if (!previousFace_.empty() && same.size() == previousFace_.size() && same.area() > 0) {
        cv::Mat before, now;
        previousFace_.convertTo(before, CV_32F);
        grey(same).convertTo(now, CV_32F);
        cv::Mat window;
        cv::createHanningWindow(window, before.size(), CV_32F);
        const cv::Point2d shift = cv::phaseCorrelate(before, now, window);
        // A shift of 1.3 pixels on a 100-pixel face is 1.3%, which gives a cue of 1; a shift of
        // 0.5% gives 0.2.
        const double moved = std::hypot(shift.x, shift.y) / std::max(1, box.width) * 100.0;  // % of the face
        motionCue = std::clamp((moved - 0.3) / 1.0, 0.0, 1.0);
    }
    const double photoCue = PhotoCue(bgr, box);

    // Each remembered value decays by its factor every frame unless the new cue is larger, so one
    // blink of 1 counts 0.9 on the next frame, then 0.81.
    blink_ = std::max(kBlinkFade * blink_, blinkCue);
    motion_ = std::max(kMotionFade * motion_, motionCue);
    photo_ = std::max(kPhotoFade * photo_, photoCue);
    previousUpright_ = upright;
    previousFace_ = grey(box).clone();
    previousBox_ = box;
    // Blink and motion both at 1 reach 1. Photo evidence of 1 alone brings 0.2 - 0.4 down to 0.
    const double score = 0.2 + 0.45 * blink_ + 0.35 * motion_ - 0.4 * photo_;
    return static_cast<float>(std::clamp(score, 0.0, 1.0));
}

}  // namespace velm::face
