// What the last resident ID card read left for the getters.
#ifndef VELM_TANDRIX_CARDS_IDCARDSTORE_H
#define VELM_TANDRIX_CARDS_IDCARDSTORE_H

#include "cards/IdCardAnswer.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace velm::tandrix {

struct IdCardStore {
    IdCardText text;
    IdCardBlocks blocks;
    // This reader does not read fingerprints; the block stays zero.
    std::array<uint8_t, idcard::kFingerprintBytes> fingerprint{};
    std::vector<uint8_t> bmp;   // the decoded photo as a BMP file, or empty
    std::vector<uint8_t> jpeg;  // the same as JPEG, or empty
    std::string jpegBase64;
    std::string bmpBase64;
    bool valid = false;  // a whole answer arrived and decoded

    void Clear() { *this = IdCardStore(); }
};

}  // namespace velm::tandrix

#endif  // VELM_TANDRIX_CARDS_IDCARDSTORE_H
