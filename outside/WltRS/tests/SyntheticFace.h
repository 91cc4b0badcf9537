// A face drawn in code: background, shoulders, head, hair, eyes and mouth,
// with soft shading, so that codec errors show the way they would on a
// photo (edges, gradients, small dark features).
#ifndef VELM_OUTSIDE_WLTRS_TESTS_SYNTHETICFACE_H
#define VELM_OUTSIDE_WLTRS_TESTS_SYNTHETICFACE_H

#include <cstdint>
#include <vector>

namespace velm::wlt::test {

// A DIB of the photo size (top row first, BGR, rows padded to 4 bytes).
std::vector<uint8_t> DrawFace();
// Luma PSNR in dB between two photo DIBs.
double LumaPsnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b);

}  // namespace velm::wlt::test

#endif  // VELM_OUTSIDE_WLTRS_TESTS_SYNTHETICFACE_H
