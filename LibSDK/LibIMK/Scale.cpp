/*
 * Scales 24-bit BGR bitmaps either by picking the nearest source pixel or by separable fixed-point
 * filtering. For the smooth path, smoothTaps builds one AxisTaps table per axis, area weights when
 * shrinking and bilinear otherwise. scaleSmooth then runs a horizontal pass over every source row
 * into a 16-bit buffer and a vertical pass from that buffer into the output. Each target index's
 * weights sum to kWeightOne, so a flat colour passes through unchanged.
 */
#include "PixelOps.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace velm::imk {
namespace {

// Weights carry 14 fractional bits. 255 * 16384 fits easily in 32 bits, and after the 6-bit
// intermediate shift the horizontal result is at most 65280, inside uint16_t.
constexpr int kWeightBits = 14;
constexpr int32_t kWeightOne = 1 << kWeightBits;
// The horizontal pass keeps 8 bits of fraction for the vertical one.
constexpr int kIntermediateShift = kWeightBits - 8;
constexpr int kFinalShift = kWeightBits + 8;

// For each target index, the source indices it reads and their weights
// (fixed point, summing to kWeightOne).
struct AxisTaps {
    std::vector<int32_t> first;   // first source index of each target index
    std::vector<int32_t> offset;  // into weights; offset[i+1] - offset[i] taps
    std::vector<int32_t> weights;
};

// Appends one target index. Weights are scaled to fixed point by their share of the total, and the
// rounding leftover goes to the heaviest weight (the first one on ties), keeping the sum exactly
// kWeightOne.
void addNormalised(AxisTaps& taps, int32_t first, const std::vector<double>& weights)
{
    double total = 0;
    for (double weight : weights)
        total += weight;
    int32_t sum = 0;
    size_t heaviest = 0;
    for (size_t k = 0; k < weights.size(); ++k) {
        int32_t fixed = static_cast<int32_t>(std::lround(weights[k] / total * kWeightOne));
        taps.weights.push_back(fixed);
        sum += fixed;
        if (weights[k] > weights[heaviest])
            heaviest = k;
    }
    // Rounding must not brighten or darken flat areas.
    taps.weights[taps.weights.size() - weights.size() + heaviest] += kWeightOne - sum;
    taps.first.push_back(first);
    taps.offset.push_back(static_cast<int32_t>(taps.weights.size()));
}

// Each target pixel averages the source span it covers, partial pixels by their share.
AxisTaps areaTaps(int32_t sourceLength, int32_t targetLength)
{
    AxisTaps taps;
    taps.offset.push_back(0);
    // With source 3 and target 2 the step is 1.5. Target 0 spans [0, 1.5), so it reads pixel 0 in
    // full and pixel 1 by half, giving weights 10923 and 5461.
    const double step = static_cast<double>(sourceLength) / targetLength;
    for (int32_t i = 0; i < targetLength; ++i) {
        const double start = i * step, end = std::min<double>(sourceLength, (i + 1) * step);
        const int32_t first = static_cast<int32_t>(start);
        std::vector<double> weights;
        // j runs while its pixel starts before end, so the last tap may be partial; end is capped
        // at sourceLength against rounding in step.
        for (int32_t j = first; j < end; ++j)
            weights.push_back(std::min<double>(j + 1, end) - std::max<double>(j, start));
        addNormalised(taps, first, weights);
    }
    return taps;
}

// Pixel centres are mapped and the two nearest source pixels blended.
AxisTaps bilinearTaps(int32_t sourceLength, int32_t targetLength)
{
    AxisTaps taps;
    taps.offset.push_back(0);
    const double step = static_cast<double>(sourceLength) / targetLength;
    for (int32_t i = 0; i < targetLength; ++i) {
        // Centres outside the source are clamped to the edge pixels. With source 2 and target 4,
        // target 0 maps to -0.25, clamped to 0, and target 1 maps to 0.25, blending 0.75 and 0.25.
        const double centre = std::clamp((i + 0.5) * step - 0.5, 0.0, sourceLength - 1.0);
        const int32_t first = static_cast<int32_t>(centre);
        const double fraction = centre - first;
        // The last source pixel has no right neighbour, so it gets a single full-weight tap.
        if (first + 1 < sourceLength)
            addNormalised(taps, first, {1.0 - fraction, fraction});
        else
            addNormalised(taps, first, {1.0});
    }
    return taps;
}

AxisTaps smoothTaps(int32_t sourceLength, int32_t targetLength)
{
    // Equal lengths take the bilinear path, where each centre falls on a source pixel with
    // fraction 0, so the pixel is copied.
    return targetLength < sourceLength ? areaTaps(sourceLength, targetLength)
                                       : bilinearTaps(sourceLength, targetLength);
}

int32_t nearestIndex(int32_t i, int32_t sourceLength, int32_t targetLength)
{
    // Integer form of floor((i + 0.5) * sourceLength / targetLength), done in 64 bits so it cannot
    // overflow. With source 3 and target 2 it picks 0 and 2.
    int64_t index = (2 * int64_t(i) + 1) * sourceLength / (2 * int64_t(targetLength));
    return static_cast<int32_t>(std::min<int64_t>(index, sourceLength - 1));
}

Bitmap scaleNearest(const DibView& source, int32_t newWidth, int32_t newHeight)
{
    Bitmap out(newWidth, newHeight, PixelLayout::Bgr24);
    std::vector<int32_t> columns(static_cast<size_t>(newWidth));
    for (int32_t x = 0; x < newWidth; ++x)
        columns[x] = nearestIndex(x, source.width, newWidth) * 3;
    for (int32_t y = 0; y < newHeight; ++y) {
        const uint8_t* in = source.row(nearestIndex(y, source.height, newHeight));
        uint8_t* px = out.row(y);
        for (int32_t x = 0; x < newWidth; ++x, px += 3) {
            px[0] = in[columns[x]];
            px[1] = in[columns[x] + 1];
            px[2] = in[columns[x] + 2];
        }
    }
    return out;
}

Bitmap scaleSmooth(const DibView& source, int32_t newWidth, int32_t newHeight)
{
    const AxisTaps across = smoothTaps(source.width, newWidth);
    const AxisTaps down = smoothTaps(source.height, newHeight);
    const size_t interStride = static_cast<size_t>(newWidth) * 3;
    // Holds newWidth columns for every source row, as 8-bit values with 8 extra fraction bits.
    std::vector<uint16_t> horizontal(interStride * source.height);
    for (int32_t y = 0; y < source.height; ++y) {
        const uint8_t* in = source.row(y);
        uint16_t* px = horizontal.data() + interStride * y;
        for (int32_t x = 0; x < newWidth; ++x)
            for (int c = 0; c < 3; ++c) {
                uint32_t sum = 0;
                for (int32_t k = across.offset[x], j = across.first[x]; k < across.offset[x + 1]; ++k, ++j)
                    sum += in[j * 3 + c] * static_cast<uint32_t>(across.weights[k]);
                px[x * 3 + c] = static_cast<uint16_t>((sum + (1u << (kIntermediateShift - 1))) >> kIntermediateShift);
            }
    }
    Bitmap out(newWidth, newHeight, PixelLayout::Bgr24);
    for (int32_t y = 0; y < newHeight; ++y) {
        uint8_t* px = out.row(y);
        for (size_t i = 0; i < interStride; ++i) {
            uint32_t sum = 0;
            for (int32_t k = down.offset[y], j = down.first[y]; k < down.offset[y + 1]; ++k, ++j)
                sum += horizontal[interStride * j + i] * static_cast<uint32_t>(down.weights[k]);
            // The final shift removes the 14 weight bits and the 8 intermediate fraction bits
            // together, and the clamp holds results to 255.
            px[i] = static_cast<uint8_t>(std::min<uint32_t>(255, (sum + (1u << (kFinalShift - 1))) >> kFinalShift));
        }
    }
    return out;
}

}  // namespace

Bitmap scaleBgr(const DibView& source, int32_t newWidth, int32_t newHeight, ScaleFilter filter)
{
    checkCallerSize(newWidth, newHeight);
    return filter == ScaleFilter::Nearest ? scaleNearest(source, newWidth, newHeight)
                                          : scaleSmooth(source, newWidth, newHeight);
}

}  // namespace velm::imk
