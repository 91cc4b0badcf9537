// The 8x8 cosine transform and the colour planes of the photo codec.
#ifndef VELM_OUTSIDE_WLTRS_BLOCKTRANSFORM_H
#define VELM_OUTSIDE_WLTRS_BLOCKTRANSFORM_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace velm::wlt {

using Block = std::array<float, 64>;

// Orthonormal 2-D DCT-II and its inverse, row-major 8x8.
void ForwardDct(const Block& samples, Block* coefficients);
void InverseDct(const Block& coefficients, Block* samples);

// Zig-zag scan order: index in scan -> index in the 8x8 block.
extern const std::array<uint8_t, 64> kZigZag;

// A plane of samples centred on zero (level - 128), whose size is a
// multiple of 8 in both directions.
struct Plane {
    int width = 0;
    int height = 0;
    std::vector<float> samples;

    Plane() = default;
    Plane(int w, int h) : width(w), height(h), samples(static_cast<size_t>(w) * h, 0.0f) {}
    float& At(int x, int y) { return samples[static_cast<size_t>(y) * width + x]; }
    float At(int x, int y) const { return samples[static_cast<size_t>(y) * width + x]; }
    void ReadBlock(int blockX, int blockY, Block* block) const;
    void WriteBlock(int blockX, int blockY, const Block& block);
};

}  // namespace velm::wlt

#endif  // VELM_OUTSIDE_WLTRS_BLOCKTRANSFORM_H
