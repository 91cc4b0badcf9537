/*
 * Turns a clean BGR drawing into a camera frame and keeps the last clean drawings. ExposeFrame
 * hashes seed and variant into one frame key. From that key and the Lamp it builds an
 * ExposureField of row and column light terms. Then, in parallel over rows, it scales each clean
 * byte by the summed light in 16.16 fixed point and adds a slice of the shared noise table picked
 * by key and row. Every random choice goes through MixBits, so one seed and variant always give
 * the same frame. CleanFrames keeps drawings by size under a mutex, most recent first.
 */
#include "SceneFrames.h"

#include "DeskScene.h"

#include <opencv2/core/utility.hpp>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

namespace velm::sim {
namespace {

constexpr const char* kBadSizeError = "scene size out of range";
constexpr const char* kBadBufferError = "scene buffer missing or its rows too short";

constexpr double kNoiseSigma = 2.5;
constexpr double kDriftGain = 0.006;   // overall brightness, either way
constexpr double kDriftSlope = 0.008;  // across the frame, either way
// Rows take their noise from random places of one table, which is far
// cheaper than drawing every sample and just as random to the eye.
constexpr size_t kNoiseTableSize = size_t{1} << 20;

std::vector<int8_t> MakeNoiseTable()
{
    std::vector<int8_t> table(kNoiseTableSize);
    uint64_t state = 0x5CE4E5E1u;
    // Keeps the top 53 bits of each mixed state and scales by 2^-53, giving a value in [0, 1).
    const auto uniform = [&state] { return ((state = MixBits(state)) >> 11) * 0x1.0p-53; };
    for (size_t i = 0; i < table.size(); ++i) {
        // Box-Muller, written out so that the table is the same everywhere.
        const double u = 1.0 - uniform(), v = uniform();
        const double sample = kNoiseSigma * std::sqrt(-2.0 * std::log(u)) * std::cos(2.0 * CV_PI * v);
        // Clamping at 12 levels cuts only tails beyond about 4.8 sigma and keeps every sample
        // inside int8_t.
        table[i] = static_cast<int8_t>(std::clamp(std::lround(sample), -12L, 12L));
    }
    return table;
}

const std::vector<int8_t>& NoiseTable()
{
    // Built once on first use; the language makes this static's initialisation thread-safe for the
    // parallel rows.
    static const std::vector<int8_t> table = MakeNoiseTable();
    return table;
}

double SignedUnit(uint64_t bits)
{
    // 53 bits times 2^-52 span [0, 2), so the result lies in [-1, 1).
    return static_cast<double>(bits >> 11) * 0x1.0p-52 - 1.0;
}

// The light reaching each pixel, in 1/65536, as a row part plus a column
// part: the lamp's fall-off and the frame's drift both split that way
// (their product differs from the sum by a thousandth at most).
struct ExposureField {
    std::vector<int32_t> rows, columns;  // columns repeated for the three channels

    ExposureField(cv::Size size, const Lamp& lamp, uint64_t frameKey)
    {
        // Each of the three draws hashes the key with a different low bit, so gain and the two
        // slopes vary independently.
        const double gain = 1.0 + kDriftGain * SignedUnit(MixBits(frameKey ^ 1));
        const double slopeX = kDriftSlope * SignedUnit(MixBits(frameKey ^ 2));
        const double slopeY = kDriftSlope * SignedUnit(MixBits(frameKey ^ 3));
        const double h = size.height, aspect = size.width / h;
        const double farX = std::max(lamp.x, 1.0 - lamp.x) * aspect, farY = std::max(lamp.y, 1.0 - lamp.y);
        // Distances are in frame heights, and loss is chosen so the farthest corner loses exactly
        // fallOff. For a centred lamp in 4:3, farX = 0.667 and farY = 0.5, giving a sum of 0.694;
        // with fallOff 0.2, loss = 0.288.
        const double loss = lamp.fallOff / (farX * farX + farY * farY);
        for (int y = 0; y < size.height; ++y) {
            const double v = (y + 0.5) / h;
            const double light = 1.0 - loss * (v - lamp.y) * (v - lamp.y);
            rows.push_back(static_cast<int32_t>(std::lround(65536.0 * (gain * light + slopeY * (v - 0.5)))));
        }
        for (int x = 0; x < size.width; ++x) {
            const double u = (x + 0.5) / h;
            const double dark = loss * (u - lamp.x * aspect) * (u - lamp.x * aspect);
            // Gain multiplies the column darkening too, so row plus column equals gain times (1 -
            // row loss - column loss) plus both slopes.
            const auto part = static_cast<int32_t>(std::lround(65536.0 * (slopeX * (u / aspect - 0.5) - gain * dark)));
            columns.insert(columns.end(), 3, part);
        }
    }
};

}  // namespace

uint64_t MixBits(uint64_t value)
{
    value += 0x9E3779B97F4A7C15ull;
    value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9ull;
    value = (value ^ (value >> 27)) * 0x94D049BB133111EBull;
    return value ^ (value >> 31);
}

void CheckRenderArguments(int width, int height, const uint8_t* bgr, size_t stride)
{
    if (width < 1 || height < 1 || width > kMaxSceneSide || height > kMaxSceneSide)
        throw std::invalid_argument(kBadSizeError);
    if (!bgr || stride < static_cast<size_t>(width) * 3)
        throw std::invalid_argument(kBadBufferError);
}

void ExposeFrame(const cv::Mat& clean, const Lamp& lamp, uint32_t seed, uint32_t variant, uint8_t* bgr, size_t stride)
{
    const uint64_t frameKey = MixBits((static_cast<uint64_t>(seed) << 32) | variant);
    const ExposureField light(clean.size(), lamp, frameKey);
    const std::vector<int8_t>& noise = NoiseTable();
    const int rowValues = clean.cols * 3;

    cv::parallel_for_(cv::Range(0, clean.rows), [&](const cv::Range& rows) {
        for (int y = rows.start; y < rows.end; ++y) {
            // The modulus keeps the rowValues samples read from start inside the table.
            const size_t start = MixBits(frameKey ^ (static_cast<uint64_t>(y) << 20)) % (noise.size() - rowValues);
            const int8_t* n = noise.data() + start;
            const int32_t* column = light.columns.data();
            const int32_t row = light.rows[y];
            const uint8_t* in = clean.ptr<uint8_t>(y);
            uint8_t* out = bgr + static_cast<size_t>(y) * stride;
            for (int i = 0; i < rowValues; ++i) {
                // With light 65536 (1.0), byte 200 comes out as 200 plus noise; adding 32768
                // rounds the shift to nearest.
                const int32_t value = ((in[i] * (row + column[i]) + 32768) >> 16) + n[i];
                out[i] = static_cast<uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value);
            }
        }
    });
}

std::shared_ptr<const cv::Mat> CleanFrames::Get(cv::Size size, const Draw& draw)
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto kept = std::find_if(frames_.begin(), frames_.end(),
                             [size](const std::shared_ptr<const cv::Mat>& frame) { return frame->size() == size; });
    if (kept != frames_.end()) {
        // A hit is moved to the front with splice, so the other kept size is the one evicted next.
        frames_.splice(frames_.begin(), frames_, kept);
        return frames_.front();
    }
    // draw runs under the lock, so a slow drawing holds back every other caller. A drawing evicted
    // here stays alive while callers still hold its shared_ptr.
    frames_.push_front(std::make_shared<const cv::Mat>(draw(size)));
    if (frames_.size() > kKept)
        frames_.pop_back();
    return frames_.front();
}

}  // namespace velm::sim
