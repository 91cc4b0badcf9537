/*
 * Builds and compares fixed-length byte features of one face. Extract blurs faces much larger than
 * the model, calls Align to warp the face so both eyes land on the model's eye row and spacing,
 * then writes a header, the LBP histograms of the light-evened grey face, the small equalised
 * shape and three chromaticity pairs, in that order. CompareParts walks the same layout in the
 * same order, so the two must stay in step with Size(). Compare folds the three similarities into
 * one score through the model's weights and logistic. All geometry and weights come from the
 * FaceModel copied in at construction.
 */
#include "FaceFeature.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace velm::face {
namespace {

// The first four header bytes; CompareParts rejects any buffer that starts otherwise, so such
// bytes score 0.
constexpr uint8_t kTag[4] = {'V', 'F', 'F', '1'};
// Header layout: four tag bytes, the cell count as two little-endian bytes, the bin count, and one
// zero byte.
constexpr size_t kHeaderBytes = 8;  // tag, cells, bins
// ShapeBytes writes one byte per pixel of this size, so kShapeBytes must stay equal to 10 x 12.
const cv::Size kShapeSize(10, 12);
constexpr size_t kShapeBytes = 120;
// Three regions (cheeks, hair, lips), two chromaticity bytes each.
constexpr size_t kColourBytes = 6;

// The 58 uniform 8-bit patterns (at most two 0/1 changes around the
// circle) get their own bins; every other pattern shares the last.
const std::array<uint8_t, 256>& UniformBins()
{
    // Built once on first use; a function-local static is initialised thread-safely.
    static const std::array<uint8_t, 256> table = [] {
        std::array<uint8_t, 256> bins{};
        uint8_t next = 0;
        for (int code = 0; code < 256; ++code) {
            int changes = 0;
            for (int bit = 0; bit < 8; ++bit)
                changes += ((code >> bit) & 1) != ((code >> ((bit + 1) % 8)) & 1);
            // Uniform codes take consecutive bins in code order, 0 to 57, so the table has 59 bins
            // in all, the only count Plausible accepts.
            bins[code] = changes <= 2 ? next++ : 58;
        }
        return bins;
    }();
    return table;
}

// Light evened out: gamma 0.2, a difference of Gaussians (1 and 2 pixels)
// and a two-stage contrast equalisation squashed by tanh, as Tan and
// Triggs normalise faces.
cv::Mat EvenLight(const cv::Mat& grey)
{
    cv::Mat f;
    grey.convertTo(f, CV_32F, 1.0 / 255.0);
    cv::pow(f + 1e-3f, 0.2, f);
    cv::Mat narrow, wide;
    cv::GaussianBlur(f, narrow, cv::Size(), 1.0);
    cv::GaussianBlur(f, wide, cv::Size(), 2.0);
    // Subtracting the 2-pixel blur from the 1-pixel blur keeps mid-size detail and drops slow
    // shading.
    f = narrow - wide;
    const double alpha = 0.1, tau = 10.0;
    cv::Mat a;
    cv::pow(cv::abs(f), alpha, a);
    // Dividing by the alpha-power mean of the magnitudes lets a single bright spot pull the scale
    // less than a plain mean would; the 1e-6 keeps a flat image from dividing by zero.
    f /= std::pow(cv::mean(a)[0], 1.0 / alpha) + 1e-6;
    // The second stage repeats the normalisation on magnitudes clipped at tau, so values above 10
    // no longer weigh in.
    cv::Mat clipped = cv::min(cv::abs(f), tau);
    cv::pow(clipped, alpha, a);
    f /= std::pow(cv::mean(a)[0], 1.0 / alpha) + 1e-6;
    cv::Mat out(f.size(), CV_8U);
    // Each value goes through tanh(f / tau) into 0..255 around 127.5: 0 lands at 127 or 128, large
    // positive values approach 255.
    for (int y = 0; y < f.rows; ++y)
        for (int x = 0; x < f.cols; ++x)
            out.at<uint8_t>(y, x) = cv::saturate_cast<uint8_t>(127.5 + 127.5 * std::tanh(f.at<float>(y, x) / tau));
    return out;
}

// Writes model.bins bytes per grid cell, row by row, each byte 255 times the square root of that
// bin's share of the cell's pixels.
void LbpHistograms(const cv::Mat& even, const FaceModel& model, uint8_t* out)
{
    const std::array<uint8_t, 256>& bins = UniformBins();
    const int r = model.radius;
    // Integer cell sizes: the default 80 x 96 face on a 5 x 6 grid gives 16 x 16 cells; rows or
    // columns beyond the grid's whole cells are left out.
    const int cellW = even.cols / model.gridColumns, cellH = even.rows / model.gridRows;
    // Offsets run clockwise from the top left; bit k is set when neighbour k, r pixels away, is at
    // least as bright as the centre.
    static const int dx[8] = {-1, 0, 1, 1, 1, 0, -1, -1}, dy[8] = {-1, -1, -1, 0, 1, 1, 1, 0};
    std::vector<double> histogram(static_cast<size_t>(model.bins));
    for (int row = 0; row < model.gridRows; ++row)
        for (int column = 0; column < model.gridColumns; ++column) {
            std::fill(histogram.begin(), histogram.end(), 0.0);
            double total = 0.0;
            // The bounds keep every neighbour inside the image, so border cells lose an r-pixel
            // strip; a cell left with no pixels keeps total 0 and writes all-zero bytes.
            for (int y = std::max(r, row * cellH); y < std::min(even.rows - r, (row + 1) * cellH); ++y)
                for (int x = std::max(r, column * cellW); x < std::min(even.cols - r, (column + 1) * cellW); ++x) {
                    const uint8_t centre = even.at<uint8_t>(y, x);
                    int code = 0;
                    for (int k = 0; k < 8; ++k)
                        code |= (even.at<uint8_t>(y + dy[k] * r, x + dx[k] * r) >= centre) << k;
                    histogram[bins[code]] += 1.0;
                    total += 1.0;
                }
            // Square roots of the shares: comparing them is the
            // Bhattacharyya coefficient of the two histograms.
            for (int bin = 0; bin < model.bins; ++bin)
                *out++ = cv::saturate_cast<uint8_t>(255.0 * std::sqrt(histogram[bin] / std::max(total, 1.0)));
        }
}

// Shrinks the face to 10 x 12 by area averaging and writes each pixel as 128 plus 40 per standard
// deviation from the mean, clamped to 0..255: one deviation above the mean becomes 168.
void ShapeBytes(const cv::Mat& grey, uint8_t* out)
{
    cv::Mat small;
    cv::resize(grey, small, kShapeSize, 0, 0, cv::INTER_AREA);
    small.convertTo(small, CV_32F);
    cv::Scalar mean, spread;
    cv::meanStdDev(small, mean, spread);
    // The floor of 1 keeps a flat face from dividing by zero; its bytes all land at 128.
    const double s = std::max(spread[0], 1.0);
    for (int y = 0; y < small.rows; ++y)
        for (int x = 0; x < small.cols; ++x)
            *out++ = cv::saturate_cast<uint8_t>(128.0 + 40.0 * (small.at<float>(y, x) - mean[0]) / s);
}

// Red and green shares of the mean colour of a region: brightness drops
// out, the colour of the light mostly stays.
void Chromaticity(const cv::Mat& bgr, const cv::Rect& region, uint8_t* out)
{
    // The region is clipped to the image first, as a Mat region must lie inside it.
    const cv::Scalar m = cv::mean(bgr(region & cv::Rect(0, 0, bgr.cols, bgr.rows)));
    const double sum = std::max(m[0] + m[1] + m[2], 1.0);
    // Example: a mean (B, G, R) of (100, 100, 100) gives sum 300 and both bytes 85.
    out[0] = cv::saturate_cast<uint8_t>(255.0 * m[2] / sum);
    out[1] = cv::saturate_cast<uint8_t>(255.0 * m[1] / sum);
}

}  // namespace

size_t FaceFeature::TextureBytes() const
{
    // Default model: 30 cells x 59 bins = 1770 bytes.
    return static_cast<size_t>(model_.Cells()) * static_cast<size_t>(model_.bins);
}

size_t FaceFeature::Size() const
{
    // Default model: 8 + 1770 + 120 + 6 = 1904 bytes.
    return kHeaderBytes + TextureBytes() + kShapeBytes + kColourBytes;
}

cv::Mat FaceFeature::Align(const cv::Mat& bgr, const THFI_FacePos& pos) const
{
    const cv::Point2d left(pos.leftEyeX, pos.leftEyeY), right(pos.rightEyeX, pos.rightEyeY);
    const cv::Point2d span = right - left;
    const double distance = std::hypot(span.x, span.y);
    // Eyes under 4 pixels apart give no usable scale; the empty Mat makes Extract return false.
    if (distance < 4.0)
        return cv::Mat();
    const double scale = model_.eyeDistance / distance;
    const double angle = std::atan2(span.y, span.x);
    const double c = scale * std::cos(angle), s = scale * std::sin(angle);
    const cv::Point2d middle = (left + right) * 0.5;
    // Rotate by -angle and scale about the eyes' middle, which lands at
    // the middle of the aligned face's eye row.
    cv::Mat m = (cv::Mat_<double>(2, 3) << c, s, 0.0, -s, c, 0.0);
    // Example: eyes at (100, 120) and (168, 120) give distance 68, scale 0.5, angle 0 and middle
    // (134, 120), so the shift is (40 - 67, 34 - 60) = (-27, -26) and the eyes land at (23, 34)
    // and (57, 34), 34 pixels apart on row 34.
    m.at<double>(0, 2) = model_.alignWidth / 2.0 - (c * middle.x + s * middle.y);
    m.at<double>(1, 2) = model_.eyeRow - (-s * middle.x + c * middle.y);
    cv::Mat aligned;
    cv::warpAffine(bgr, aligned, m, cv::Size(model_.alignWidth, model_.alignHeight),
                   scale < 1.0 ? cv::INTER_AREA : cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    return aligned;
}

bool FaceFeature::Extract(const cv::Mat& bgr, const THFI_FacePos& pos, uint8_t* feature) const
{
    // Shrinking by warpAffine alone skips pixels: smooth first.
    const double distance = std::hypot(pos.rightEyeX - pos.leftEyeX, pos.rightEyeY - pos.leftEyeY);
    cv::Mat source = bgr;
    const double shrink = distance / model_.eyeDistance;
    // shrink is how many source pixels fall on one aligned pixel; above 1.5 the source is blurred
    // with sigma half of it, so an eye distance of 102 gives shrink 3 and sigma 1.5.
    if (shrink > 1.5) {
        // Only a box twice the face's size, centred on it and clipped to the image, is blurred;
        // the rest of source is zeros.
        const cv::Rect around = cv::Rect(pos.left - (pos.right - pos.left) / 2, pos.top - (pos.bottom - pos.top) / 2,
                                         2 * (pos.right - pos.left), 2 * (pos.bottom - pos.top)) &
                                cv::Rect(0, 0, bgr.cols, bgr.rows);
        // A face box wholly off the image leaves nothing to blur or align.
        if (around.area() == 0)
            return false;
        cv::Mat blurred;
        cv::GaussianBlur(bgr(around), blurred, cv::Size(), 0.5 * shrink);
        source = cv::Mat::zeros(bgr.size(), bgr.type());
        blurred.copyTo(source(around));
    }
    const cv::Mat aligned = Align(source, pos);
    if (aligned.empty())
        return false;
    cv::Mat grey;
    cv::cvtColor(aligned, grey, cv::COLOR_BGR2GRAY);

    // CompareParts checks these header bytes against its own model before reading further.
    std::memcpy(feature, kTag, 4);
    feature[4] = static_cast<uint8_t>(model_.Cells());
    feature[5] = static_cast<uint8_t>(model_.Cells() >> 8);
    feature[6] = static_cast<uint8_t>(model_.bins);
    feature[7] = 0;
    uint8_t* at = feature + kHeaderBytes;
    // Texture comes from the light-evened face, the shape below from the plain histogram-equalised
    // one.
    LbpHistograms(EvenLight(grey), model_, at);
    at += TextureBytes();
    cv::Mat equalised;
    cv::equalizeHist(grey, equalised);
    ShapeBytes(equalised, at);
    at += kShapeBytes;
    // With defaults (w 80, eye row 34, d 34) the cheeks are two 8 x 11 patches at x 19 and 53, y
    // 45, joined by Rect's | into their bounding box (19, 45, 42, 11); the hair is (29, 0, 22, 8)
    // and the lips (32, 76, 17, 5).
    const int w = model_.alignWidth, eye = model_.eyeRow, d = model_.eyeDistance;
    // Cheeks below the eyes, the hair above the brows, the lips.
    Chromaticity(aligned, cv::Rect(w / 2 - d / 2 - d / 8, eye + d / 3, d / 4, d / 3) |
                              cv::Rect(w / 2 + d / 2 - d / 8, eye + d / 3, d / 4, d / 3),
                 at);
    Chromaticity(aligned, cv::Rect(w / 2 - d / 3, std::max(0, eye - d), 2 * d / 3, std::max(2, d / 4)), at + 2);
    Chromaticity(aligned, cv::Rect(w / 2 - d / 4, eye + d + d / 4, d / 2, d / 6), at + 4);
    return true;
}

bool FaceFeature::CompareParts(const uint8_t* first, const uint8_t* second, Parts* parts) const
{
    // Both features must carry the tag, identical headers, and cell and bin counts matching this
    // model.
    if (first == nullptr || second == nullptr || std::memcmp(first, kTag, 4) != 0 ||
        std::memcmp(second, kTag, 4) != 0 || std::memcmp(first + 4, second + 4, 4) != 0 ||
        (first[4] | (first[5] << 8)) != model_.Cells() || first[6] != model_.bins)
        return false;
    const uint8_t* a = first + kHeaderBytes;
    const uint8_t* b = second + kHeaderBytes;
    double texture = 0.0, weights = 0.0;
    for (int cell = 0; cell < model_.Cells(); ++cell) {
        double coefficient = 0.0;
        // Each byte is 255 times a square-root share, so the summed products over 255 squared give
        // the Bhattacharyya coefficient, up to rounding about 1 for identical histograms and 0 for
        // disjoint ones.
        for (int bin = 0; bin < model_.bins; ++bin, ++a, ++b)
            coefficient += static_cast<double>(*a) * *b;
        const double weight = model_.cellWeights[static_cast<size_t>(cell)];
        texture += weight * coefficient / (255.0 * 255.0);
        weights += weight;
    }
    // A weighted mean over cells; with DefaultModel the outer columns count half. Weights summing
    // to zero give texture 0.
    parts->texture = weights > 0.0 ? std::clamp(texture / weights, 0.0, 1.0) : 0.0;

    double correlation = 0.0, na = 0.0, nb = 0.0;
    // a and b now point past the texture bytes, the order Extract wrote them in.
    for (size_t i = 0; i < kShapeBytes; ++i, ++a, ++b) {
        const double x = *a - 128.0, y = *b - 128.0;
        correlation += x * y;
        na += x * x;
        nb += y * y;
    }
    // The cosine of the bytes centred on 128, mapped from -1..1 onto 0..1; two flat shapes meet
    // the floor of 1 and score 0.5.
    parts->shape = (1.0 + correlation / std::sqrt(std::max(na * nb, 1.0))) / 2.0;

    double distance = 0.0;
    // Example: six bytes each 10 apart give distance 600 and exp(-ln 2) = 0.5; identical colours
    // give 1.
    for (size_t i = 0; i < kColourBytes; ++i, ++a, ++b)
        distance += (static_cast<double>(*a) - *b) * (static_cast<double>(*a) - *b);
    // A chromaticity step of 10/255 in every share halves the similarity.
    parts->colour = std::exp(-distance / (kColourBytes * 10.0 * 10.0) * std::log(2.0));
    return true;
}

float FaceFeature::Compare(const uint8_t* first, const uint8_t* second) const
{
    Parts parts;
    if (!CompareParts(first, second, &parts))
        return 0.0f;
    const double sum =
        model_.textureWeight * parts.texture + model_.shapeWeight * parts.shape + model_.colourWeight * parts.colour;
    // With centre 0.904 and spread 0.01, a sum of 0.904 scores 0.5 and 0.914 about 0.73; the small
    // spread makes the score switch sharply around the centre.
    return static_cast<float>(1.0 / (1.0 + std::exp(-(sum - model_.centre) / model_.spread)));
}

}  // namespace velm::face
