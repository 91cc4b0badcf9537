// The terminal's security chip (ESAM, THM07AC type) in slot 0x10, card
// type 0. A key-index request goes to the chip in chunks of at most 250
// bytes, each frame's parameter 2 carrying the chunk's number (low four
// bits) and the number of chunks (high four bits); the result is fetched
// after the last chunk. A key-data request goes in one frame.
#ifndef VELM_KT915P03_SDK_HARVEX_CARDS_ESAM_H
#define VELM_KT915P03_SDK_HARVEX_CARDS_ESAM_H

#include "reader/CReader.h"

#include "KT915P03_SDK.h"

#include <cstdint>

namespace velm::harvex {

enum class EsamOperation : uint8_t { kEncrypt = 0, kDecrypt = 1, kMac = 2 };

class EsamFamily {
public:
    static constexpr size_t kChunkBytes = 250;
    static constexpr int32_t kMaxRequestData = 1020;
    static constexpr int32_t kMaxCipherData = 250;
    static constexpr int32_t kMaxKeyData = 230;
    static constexpr size_t kKeyBytes = 16;
    static constexpr size_t kMacBytes = 4;

    explicit EsamFamily(CReader& reader) : reader_(reader) {}

    int32_t Reset();
    // The result's length with the result in `output`, or a code.
    int32_t WithKeyIndex(EsamOperation operation, const KtEsamKeyIndexRequest* request, uint8_t* output);
    int32_t WithKeyData(EsamOperation operation, const uint8_t* key, const uint8_t* data, int32_t length,
                        uint8_t* output);

    // The message a key-index request becomes: key index, data, word C,
    // words A and B (little-endian), and the frames that carry it.
    static Bytes KeyIndexMessage(const KtEsamKeyIndexRequest& request);
    static std::vector<Bytes> ChunkFrames(EsamOperation operation, const Bytes& message);

private:
    int32_t SelectChip();
    int32_t Fetch(uint8_t ins, size_t expected, uint8_t* output);

    CReader& reader_;
};

}  // namespace velm::harvex

#endif  // VELM_KT915P03_SDK_HARVEX_CARDS_ESAM_H
