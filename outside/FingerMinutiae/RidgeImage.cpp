/*
 * Turns a gray fingerprint image into the maps that minutiae are found on. AnalyseRidges blurs the
 * image and measures the local mean and contrast over 15-pixel windows. It keeps the largest
 * high-contrast region as the finger mask and normalises the gray levels inside it. From those it
 * derives the ridge orientation and coherence, one median ridge period, each pixel's distance to
 * the mask's edge, a binary ridge map from direction-tuned Gabor filters, and an overall quality;
 * the period needs the orientation, and the Gabor stage needs both. Thin separately reduces a 0/1
 * ridge map to lines one pixel wide.
 */
#include "RidgeImage.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <opencv2/imgproc.hpp>

namespace velm::finger {
namespace {

constexpr float kPi = 3.14159265358979f;
// Gabor filters are built for this many directions over pi, 11.25 degrees apart, and each pixel
// takes the nearest one.
constexpr int kGaborBins = 16;
constexpr double kGaborStretch = 1.0;  // along the ridges against across them
constexpr float kMinContrast = 10.f;   // gray levels of local deviation that count as a finger

// The finger's area: where the local contrast is high, closed and opened to
// one piece, the largest one.
cv::Mat Segment(const cv::Mat& stddev)
{
    // Closing with an 11-pixel ellipse joins contrast gaps between ridges; the larger 17-pixel
    // opening then drops specks and thin bridges.
    cv::Mat mask = stddev > kMinContrast;
    cv::morphologyEx(mask, mask, cv::MORPH_CLOSE, cv::getStructuringElement(cv::MORPH_ELLIPSE, {11, 11}));
    cv::morphologyEx(mask, mask, cv::MORPH_OPEN, cv::getStructuringElement(cv::MORPH_ELLIPSE, {17, 17}));
    cv::Mat labels, stats, centroids;
    const int n = cv::connectedComponentsWithStats(mask, labels, stats, centroids, 8, CV_32S);
    int best = 0, bestArea = 0;
    // Label 0 is the background, so the search starts at 1; with no component, the mask is all
    // zero.
    for (int i = 1; i < n; ++i) {
        if (stats.at<int>(i, cv::CC_STAT_AREA) > bestArea)
            best = i, bestArea = stats.at<int>(i, cv::CC_STAT_AREA);
    }
    mask = best ? (labels == best) : cv::Mat::zeros(mask.size(), CV_8U);
    // Holes inside the print (a dry patch) are part of it.
    std::vector<std::vector<cv::Point>> contours;
    // findContours is given a copy; filling the outer contours makes any hole inside the finger
    // part of the mask.
    cv::findContours(mask.clone(), contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
    cv::drawContours(mask, contours, -1, 255, cv::FILLED);
    return mask;
}

// Bilinear sample of a float matrix. Clamping to just under the last column and row keeps x0 + 1
// and y0 + 1 inside, so points off the image take edge values; at least two rows and two columns
// are needed.
float Bilinear(const cv::Mat& m, float x, float y)
{
    x = std::clamp(x, 0.f, float(m.cols - 1.001f));
    y = std::clamp(y, 0.f, float(m.rows - 1.001f));
    const int x0 = int(x), y0 = int(y);
    const float fx = x - x0, fy = y - y0;
    const float* r0 = m.ptr<float>(y0);
    const float* r1 = m.ptr<float>(y0 + 1);
    return (r0[x0] * (1 - fx) + r0[x0 + 1] * fx) * (1 - fy) + (r1[x0] * (1 - fx) + r1[x0 + 1] * fx) * fy;
}

// The median ridge period over blocks of clear ridges: the mean distance
// between the peaks of the gray profile across the ridges.
float RidgePeriod(const cv::Mat& norm, const cv::Mat& orientation, const cv::Mat& coherence, const cv::Mat& mask)
{
    std::vector<float> periods;
    constexpr int kHalf = 16, kAlong = 3;
    // Samples a 12-pixel grid inside a 16-pixel margin, only within the mask and where coherence
    // is at least 0.5.
    for (int y = kHalf; y < norm.rows - kHalf; y += 12) {
        for (int x = kHalf; x < norm.cols - kHalf; x += 12) {
            if (!mask.at<uint8_t>(y, x) || coherence.at<float>(y, x) < 0.5f)
                continue;
            const float o = orientation.at<float>(y, x);
            const float ax = std::cos(o), ay = std::sin(o);  // along the ridges
            const float nx = -ay, ny = ax;                   // across them
            std::vector<float> sig(2 * kHalf + 1);
            // A 33-sample profile across the ridges; each sample sums seven points along them to
            // average out noise.
            for (int t = -kHalf; t <= kHalf; ++t) {
                float s = 0;
                for (int a = -kAlong; a <= kAlong; ++a)
                    s += Bilinear(norm, x + t * nx + a * ax, y + t * ny + a * ay);
                sig[t + kHalf] = s;
            }
            std::vector<int> peaks;
            // Peaks are positive local maxima, and the first and last samples cannot qualify.
            for (size_t i = 1; i + 1 < sig.size(); ++i)
                if (sig[i] > sig[i - 1] && sig[i] >= sig[i + 1] && sig[i] > 0)
                    peaks.push_back(int(i));
            if (peaks.size() < 2)
                continue;
            // Mean spacing of the peaks: peaks at 3, 12, 21 and 30 give 27 / 3 = 9 pixels.
            // Spacings outside 4 to 16 are dropped.
            const float p = float(peaks.back() - peaks.front()) / float(peaks.size() - 1);
            if (p >= 4 && p <= 16)
                periods.push_back(p);
        }
    }
    // Fewer than three usable blocks fall back to 9 pixels.
    if (periods.size() < 3)
        return 9.f;
    std::nth_element(periods.begin(), periods.begin() + periods.size() / 2, periods.end());
    return periods[periods.size() / 2];
}

// Each pixel filtered by the Gabor filter of its ridge direction and period:
// ridges come out negative, valleys positive.
cv::Mat GaborEnhance(const cv::Mat& norm, const cv::Mat& orientation, float period)
{
    // Longer along the ridges than across them, to bridge the gaps of dry skin.
    const double sigma = 0.5 * period, aspect = 1 / kGaborStretch;
    // The kernel reaches 2.5 sigma on each side: a period of 9 gives sigma 4.5 and a 25-pixel
    // kernel.
    const int k = 2 * int(std::ceil(2.5 * sigma * kGaborStretch)) + 1;
    std::vector<cv::Mat> responses(kGaborBins);
    for (int b = 0; b < kGaborBins; ++b) {
        // getGaborKernel's theta is the direction across the stripes.
        const double across = b * kPi / kGaborBins + kPi / 2;
        cv::Mat kernel = cv::getGaborKernel({k, k}, sigma, across, period, aspect, 0, CV_32F);
        // A huge wavelength leaves just the Gaussian envelope. Subtracting it, scaled to the
        // kernel's sum, makes the kernel sum to zero, so flat areas respond with 0 and the sign
        // follows ridge or valley.
        cv::Mat envelope = cv::getGaborKernel({k, k}, sigma, across, 1e9, aspect, 0, CV_32F);
        kernel -= envelope * (cv::sum(kernel)[0] / cv::sum(envelope)[0]);
        cv::filter2D(norm, responses[b], CV_32F, kernel, {-1, -1}, 0, cv::BORDER_REFLECT);
    }
    // All 16 filtered images are kept at full size, one per direction, before each pixel picks
    // from one of them.
    cv::Mat out(norm.size(), CV_32F);
    for (int y = 0; y < norm.rows; ++y) {
        for (int x = 0; x < norm.cols; ++x) {
            // Orientation in [0, pi) maps to bins 0 to 16, and the modulo folds 16 back to 0, the
            // same direction. Example: 1.0 radian gives 5.09, bin 5.
            const int b = int(std::lround(orientation.at<float>(y, x) / kPi * kGaborBins)) % kGaborBins;
            out.at<float>(y, x) = responses[b].at<float>(y, x);
        }
    }
    return out;
}

// Ridge direction and coherence from the smoothed squared gradients.
void OrientationField(const cv::Mat& norm, cv::Mat& orientation, cv::Mat& coherence)
{
    cv::Mat gx, gy;
    cv::Sobel(norm, gx, CV_32F, 1, 0, 3);
    cv::Sobel(norm, gy, CV_32F, 0, 1, 3);
    // The squared gradients are averaged as a doubled angle, so gradients of opposite sign on the
    // two sides of a ridge add up instead of cancelling.
    cv::Mat gxx = gx.mul(gx), gyy = gy.mul(gy), gxy = gx.mul(gy);
    const cv::Size none{0, 0};
    cv::GaussianBlur(gxx, gxx, none, 6);
    cv::GaussianBlur(gyy, gyy, none, 6);
    cv::GaussianBlur(gxy, gxy, none, 6);
    cv::Mat vx = gxx - gyy, vy = 2 * gxy, doubled, strength;
    cv::phase(vx, vy, doubled);  // [0, 2 pi): twice the gradient's direction
    cv::magnitude(vx, vy, strength);
    // Half of [0, 2 pi) plus pi/2 lies in [pi/2, 3 pi/2), so one subtraction of pi brings every
    // value into [0, pi).
    orientation = doubled * 0.5 + kPi / 2;  // ridges run across the gradient
    for (int y = 0; y < orientation.rows; ++y) {
        float* row = orientation.ptr<float>(y);
        for (int x = 0; x < orientation.cols; ++x)
            if (row[x] >= kPi)
                row[x] -= kPi;
    }
    // Coherence is the share of gradient energy pointing one way, from 0 to 1; the small constant
    // avoids dividing by zero where norm is flat, as it is outside the mask.
    coherence = strength / (gxx + gyy + 1e-3f);
}

}  // namespace

RidgeImage AnalyseRidges(const cv::Mat& gray)
{
    RidgeImage r;
    cv::Mat f, mean, sq;
    gray.convertTo(f, CV_32F);
    // A slight blur removes pixel noise before the local statistics.
    cv::GaussianBlur(f, f, {0, 0}, 0.8);
    cv::boxFilter(f, mean, CV_32F, {15, 15}, {-1, -1}, true, cv::BORDER_REFLECT);
    cv::boxFilter(f.mul(f), sq, CV_32F, {15, 15}, {-1, -1}, true, cv::BORDER_REFLECT);
    // Variance is the mean of squares minus the squared mean, clamped at 0 against float rounding.
    cv::Mat var = cv::max(sq - mean.mul(mean), 0), stddev;
    cv::sqrt(var, stddev);
    r.mask = Segment(stddev);
    const double area = cv::countNonZero(r.mask);
    // When less than 5% of the image is finger, the result has only the mask filled.
    if (area < 0.05 * gray.total())
        return r;

    // Zero mean and unit contrast, clipped to three deviations. The +1 keeps flat areas from
    // blowing up, and zeroing outside the mask keeps the background out of the orientation field.
    cv::Mat norm = (f - mean) / (stddev + 1.f);
    norm = cv::min(cv::max(norm, -3.f), 3.f);
    norm.setTo(0, ~r.mask);
    OrientationField(norm, r.orientation, r.coherence);
    r.period = RidgePeriod(norm, r.orientation, r.coherence, r.mask);

    cv::Mat edged = r.mask.clone();
    // A one-pixel zero frame makes the image edge count as the finger's border in the distance
    // transform.
    cv::rectangle(edged, {0, 0, edged.cols, edged.rows}, 0, 1);
    cv::distanceTransform(edged, r.borderDistance, cv::DIST_L2, 3);
    // Inner pixels lie more than 1.2 ridge periods from any border.
    r.inner = r.borderDistance > r.period * 1.2f;

    const cv::Mat enhanced = GaborEnhance(norm, r.orientation, r.period);
    // Ridges are the negative Gabor response inside the mask; dividing 255 down to 1 gives the 0/1
    // map that Thin counts neighbours on.
    r.ridges = (enhanced < 0) & r.mask;
    r.ridges /= 255;

    const double meanCoherence = cv::mean(r.coherence, r.mask)[0];
    // Cover reaches 1 at 30% of the image. Example: mean coherence 0.6 over 20% of the image gives
    // 100 * 0.6 * 0.667 = 40. The clamp from 1 keeps a found finger off 0.
    const double cover = std::min(1.0, area / (0.3 * gray.total()));
    r.quality = static_cast<uint8_t>(std::clamp<int>(int(std::lround(100 * meanCoherence * cover)), 1, 100));
    return r;
}

// Thins a 0/1 image to one-pixel lines in two alternating passes, until neither pass removes a
// pixel. The zeroed frame keeps border pixels out and every 3x3 read inside the image.
cv::Mat Thin(const cv::Mat& binary)
{
    cv::Mat img = binary.clone();
    cv::rectangle(img, {0, 0, img.cols, img.rows}, 0, 1);
    std::vector<cv::Point> remove;
    for (bool changed = true; changed;) {
        changed = false;
        for (int pass = 0; pass < 2; ++pass) {
            remove.clear();
            for (int y = 1; y < img.rows - 1; ++y) {
                const uint8_t* up = img.ptr<uint8_t>(y - 1);
                const uint8_t* row = img.ptr<uint8_t>(y);
                const uint8_t* down = img.ptr<uint8_t>(y + 1);
                for (int x = 1; x < img.cols - 1; ++x) {
                    if (!row[x])
                        continue;
                    // p2..p9 clockwise from north.
                    const int p[8] = {up[x],   up[x + 1],   row[x + 1], down[x + 1],
                                      down[x], down[x - 1], row[x - 1], up[x - 1]};
                    int b = 0, a = 0;
                    for (int i = 0; i < 8; ++i) {
                        b += p[i];
                        a += !p[i] && p[(i + 1) % 8];
                    }
                    // A pixel is removed only if it has 2 to 6 set neighbours, so line ends and
                    // interior pixels stay. It also needs exactly one 0-to-1 change around it, so
                    // removing it cannot split a line.
                    if (b < 2 || b > 6 || a != 1)
                        continue;
                    // The first pass removes pixels on south or east edges and the second on north
                    // or west edges, so lines thin from both sides.
                    if (pass == 0 ? ((p[0] && p[2] && p[4]) || (p[2] && p[4] && p[6]))
                                  : ((p[0] && p[2] && p[6]) || (p[0] && p[4] && p[6])))
                        continue;
                    remove.emplace_back(x, y);
                }
            }
            // Pixels are marked first and cleared after the scan, so every decision in a pass sees
            // the same image.
            for (const cv::Point& q : remove)
                img.at<uint8_t>(q) = 0;
            changed |= !remove.empty();
        }
    }
    return img;
}

}  // namespace velm::finger
