/*
 * Builds the 8x8 cosine basis once and applies it as a separable transform. Each row of the input
 * is multiplied by the basis, then each column of that intermediate result, so the forward and
 * inverse calls differ only in whether the basis is used as given or transposed. Plane blocks are
 * copied in and out by block coordinates, with block (bx, by) covering pixels 8*bx..8*bx+7 across
 * and 8*by..8*by+7 down.
 */
#include "BlockTransform.h"

#include <cmath>

namespace velm::wlt {

const std::array<uint8_t, 64> kZigZag = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                         12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                         35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                         58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

namespace {
// basis[u][x] = c(u) * cos((2x + 1) u pi / 16)
const std::array<std::array<float, 8>, 8>& Basis()
{
    // A function-local static, so the table is built on the first call only, and the language
    // makes concurrent first callers wait for it.
    static const auto basis = [] {
        std::array<std::array<float, 8>, 8> table{};
        const double pi = std::acos(-1.0);
        for (int u = 0; u < 8; ++u) {
            // These scales make the rows orthonormal, so the inverse is just the transpose. For
            // example, row 0 holds eight entries of about 0.354, whose squares sum to 1.
            double scale = u == 0 ? std::sqrt(1.0 / 8) : std::sqrt(2.0 / 8);
            for (int x = 0; x < 8; ++x)
                table[u][x] = static_cast<float>(scale * std::cos((2 * x + 1) * u * pi / 16));
        }
        return table;
    }();
    return basis;
}

// out = M * in * M^T (forward) or M^T * in * M (inverse), done as two
// one-dimensional passes.
void Transform(const Block& in, Block* out, bool inverse)
{
    const auto& basis = Basis();
    Block middle{};
    for (int row = 0; row < 8; ++row)
        for (int k = 0; k < 8; ++k) {
            float sum = 0;
            for (int n = 0; n < 8; ++n)
                sum += in[row * 8 + n] * (inverse ? basis[n][k] : basis[k][n]);
            middle[row * 8 + k] = sum;
        }
    // The first pass has read all of in before this pass writes out, so in and out may be the same
    // block.
    for (int column = 0; column < 8; ++column)
        for (int k = 0; k < 8; ++k) {
            float sum = 0;
            for (int n = 0; n < 8; ++n)
                sum += middle[n * 8 + column] * (inverse ? basis[n][k] : basis[k][n]);
            (*out)[k * 8 + column] = sum;
        }
}
}  // namespace

void ForwardDct(const Block& samples, Block* coefficients)
{
    Transform(samples, coefficients, false);
}

void InverseDct(const Block& coefficients, Block* samples)
{
    Transform(coefficients, samples, true);
}

// Nothing is bounds-checked here: blockX must stay below width/8 and blockY below height/8.
void Plane::ReadBlock(int blockX, int blockY, Block* block) const
{
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            (*block)[y * 8 + x] = At(blockX * 8 + x, blockY * 8 + y);
}

void Plane::WriteBlock(int blockX, int blockY, const Block& block)
{
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            At(blockX * 8 + x, blockY * 8 + y) = block[y * 8 + x];
}

}  // namespace velm::wlt
