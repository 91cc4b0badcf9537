#include "ColourModes.h"

#include "../Errors.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <vector>

namespace velm::prx {
namespace {

// Otsu's threshold is kept within these grey levels: a page nearly all
// paper or nearly all print would otherwise split its paper or its ink.
constexpr double kLowestInkLevel = 96;
constexpr double kHighestInkLevel = 224;
// Neighbourhood of the local threshold for thin strokes, as a part of the
// longer side, and how much darker than it a stroke is.
constexpr double kStrokeReach = 0.015;
constexpr double kThinStrokeContrast = 12;
// Red ink: red exceeds both other channels by this much, and is this bright.
constexpr double kRedLean = 50;
constexpr double kRedBrightness = 100;
// Dots of black this size or smaller are sensor noise and paper fibres.
constexpr int kSpeckArea = 2;
// The largest printed area (picture, coloured field) the background
// estimate looks through, as a part of the longer side. Light falls off far
// more slowly than that.
constexpr double kLargestPrint = 0.2;
// The background is worked out on a copy this size: the shading varies slowly.
constexpr int kBackgroundSide = 256;
// Saturation gain of ColourEnhance.
constexpr double kSaturationGain = 1.5;
// The part of the darkest and lightest pixels clipped by the contrast stretch.
constexpr double kStretchClip = 0.005;

cv::Mat ToGrey(const cv::Mat& bgr)
{
    cv::Mat grey;
    cv::cvtColor(bgr, grey, cv::COLOR_BGR2GRAY);
    return grey;
}

cv::Mat ToBgr(const cv::Mat& grey)
{
    cv::Mat bgr;
    cv::cvtColor(grey, bgr, cv::COLOR_GRAY2BGR);
    return bgr;
}

// Each channel divided by its own background: paper becomes 255 wherever it
// lies in light or shade.
cv::Mat DivideOutShading(const cv::Mat& image)
{
    std::vector<cv::Mat> channels;
    cv::split(image, channels);
    for (auto& channel : channels)
        cv::divide(channel, ColourModes::Background(channel), channel, 255.0);
    cv::Mat flat;
    cv::merge(channels, flat);
    return flat;
}

// Spreads the grey levels so that the darkest print is black and the
// paper white, clipping a few outliers at both ends.
cv::Mat StretchContrast(const cv::Mat& bgr)
{
    const cv::Mat grey = ToGrey(bgr);
    int histogram[256] = {};
    for (auto it = grey.begin<uint8_t>(); it != grey.end<uint8_t>(); ++it)
        ++histogram[*it];
    const auto clip = static_cast<size_t>(kStretchClip * grey.total());
    int low = 0, high = 255;
    for (size_t seen = 0; low < 254 && (seen += histogram[low]) <= clip;)
        ++low;
    for (size_t seen = 0; high > low + 1 && (seen += histogram[high]) <= clip;)
        --high;
    cv::Mat stretched;
    const double gain = 255.0 / (high - low);
    bgr.convertTo(stretched, CV_8U, gain, -gain * low);
    return stretched;
}

void DropSpecks(cv::Mat& binary)
{
    cv::Mat labels, stats, centroids;
    const int count = cv::connectedComponentsWithStats(~binary, labels, stats, centroids, 8, CV_32S);
    std::vector<uint8_t> speck(static_cast<size_t>(count), 0);
    for (int label = 1; label < count; ++label)
        speck[static_cast<size_t>(label)] = stats.at<int>(label, cv::CC_STAT_AREA) <= kSpeckArea;
    for (int y = 0; y < binary.rows; ++y) {
        const int* row = labels.ptr<int>(y);
        uint8_t* out = binary.ptr<uint8_t>(y);
        for (int x = 0; x < binary.cols; ++x) {
            if (speck[static_cast<size_t>(row[x])])
                out[x] = 255;
        }
    }
}

cv::Mat BlackWhite(const cv::Mat& bgr)
{
    // Once the shading is divided out the paper has one level everywhere,
    // so one threshold keeps solid areas (QR modules, bold titles) solid,
    // where a local threshold alone would hollow them; the local threshold
    // adds the thin and light strokes that one level loses.
    const cv::Mat flat = DivideOutShading(ToGrey(bgr));
    cv::Mat solid;
    const double otsu = cv::threshold(flat, solid, 0, 255, cv::THRESH_BINARY_INV | cv::THRESH_OTSU);
    const double level = std::clamp(otsu, kLowestInkLevel, kHighestInkLevel);
    if (level != otsu)
        cv::threshold(flat, solid, level, 255, cv::THRESH_BINARY_INV);
    const int block = std::max(11, static_cast<int>(std::max(bgr.cols, bgr.rows) * kStrokeReach) | 1);
    cv::Mat thin;
    cv::adaptiveThreshold(flat, thin, 255, cv::ADAPTIVE_THRESH_MEAN_C, cv::THRESH_BINARY_INV, block,
                          kThinStrokeContrast);
    cv::Mat ink = solid | (thin & (flat < kHighestInkLevel));
    cv::Mat binary = ~ink;
    DropSpecks(binary);
    return ToBgr(binary);
}

cv::Mat ColourEnhance(const cv::Mat& bgr)
{
    cv::Mat hsv;
    cv::cvtColor(StretchContrast(DivideOutShading(bgr)), hsv, cv::COLOR_BGR2HSV);
    std::vector<cv::Mat> planes;
    cv::split(hsv, planes);
    planes[1].convertTo(planes[1], CV_8U, kSaturationGain);
    cv::createCLAHE(2.0, {8, 8})->apply(planes[2], planes[2]);
    cv::merge(planes, hsv);
    cv::Mat enhanced;
    cv::cvtColor(hsv, enhanced, cv::COLOR_HSV2BGR);
    return enhanced;
}

cv::Mat RedStampOnBlackWhite(const cv::Mat& bgr)
{
    cv::Mat result = BlackWhite(bgr);
    cv::Mat red = ColourModes::RedInk(bgr);
    // The soft rim of a red stroke is too pale to count as red but dark
    // enough to print black; it joins the stroke instead of outlining it.
    cv::Mat rim;
    cv::dilate(red, rim, cv::getStructuringElement(cv::MORPH_RECT, {3, 3}));
    cv::Mat black;
    cv::extractChannel(result, black, 0);
    red |= rim & (black == 0);
    result.setTo(cv::Scalar(0, 0, 255), red);
    return result;
}

}  // namespace

cv::Mat ColourModes::Background(const cv::Mat& grey)
{
    const int side = std::max(grey.cols, grey.rows);
    const double scale = std::min(1.0, static_cast<double>(kBackgroundSide) / side);
    cv::Mat small;
    cv::resize(grey, small, cv::Size(), scale, scale, cv::INTER_AREA);
    const int reach = std::max(3, static_cast<int>(std::max(small.cols, small.rows) * kLargestPrint) | 1);
    cv::morphologyEx(small, small, cv::MORPH_CLOSE, cv::getStructuringElement(cv::MORPH_RECT, {reach, reach}));
    // The closing leaves blocky steps; light has none.
    cv::GaussianBlur(small, small, {reach | 1, reach | 1}, 0);
    cv::Mat background;
    cv::resize(small, background, grey.size(), 0, 0, cv::INTER_LINEAR);
    cv::max(background, 1, background);
    return background;
}

cv::Mat ColourModes::RedInk(const cv::Mat& bgr)
{
    // Judged on the page with its shading divided out, where thin red
    // strokes blended into white paper still clearly lean to red while grey
    // print and coloured paper in shade do not.
    std::vector<cv::Mat> planes;
    cv::split(DivideOutShading(bgr), planes);
    cv::Mat otherChannels, lean;
    cv::max(planes[0], planes[1], otherChannels);
    cv::subtract(planes[2], otherChannels, lean);
    return (lean > kRedLean) & (planes[2] > kRedBrightness);
}

cv::Mat ColourModes::Apply(const cv::Mat& bgr, int32_t mode) const
{
    exports::FailUnless(mode >= 0 && mode < kColourModeCount, PRX_ERROR_INVALID_ARGUMENT);
    return Apply(bgr, static_cast<ColourMode>(mode));
}

cv::Mat ColourModes::Apply(const cv::Mat& bgr, ColourMode mode) const
{
    exports::FailUnless(!bgr.empty() && bgr.type() == CV_8UC3, PRX_ERROR_PROCESSING);
    switch (mode) {
    case ColourMode::Colour:
        return bgr;  // shares the pixels: nothing to change
    case ColourMode::Grey:
        return ToBgr(ToGrey(bgr));
    case ColourMode::BlackWhite:
        return BlackWhite(bgr);
    case ColourMode::DocumentEnhance:
        return StretchContrast(DivideOutShading(bgr));
    case ColourMode::ColourEnhance:
        return ColourEnhance(bgr);
    case ColourMode::RedStampOnBlackWhite:
        return RedStampOnBlackWhite(bgr);
    case ColourMode::Negative:
        return cv::Scalar::all(255) - bgr;
    }
    exports::Fail(PRX_ERROR_INVALID_ARGUMENT);
}

}  // namespace velm::prx
