// The blank card front and back the card image is drawn on: BMP files linked
// into the library as resources (front: 102 of type "ID200DPI_FRONT", back:
// 103 of type "ID200DPI_BACK"), kept in memory top row first.
#ifndef VELM_LIBSDK_LIBKAD_COMPOSE_CARDTEMPLATES_H
#define VELM_LIBSDK_LIBKAD_COMPOSE_CARDTEMPLATES_H

#include "common/LibUTK.h"

#include <cstdint>
#include <vector>

namespace velm::kad {

inline constexpr int32_t kCardWidth = 674;
inline constexpr int32_t kCardHeight = 425;
inline constexpr int32_t kCardStride = 2024;  // 674 * 3 rounded up to 4
inline constexpr size_t kCardBytes = size_t(kCardStride) * kCardHeight;

struct CardTemplate {
    int32_t width = kCardWidth;
    int32_t height = kCardHeight;
    std::vector<uint8_t> pixels;  // 24-bit BGR, top row first; empty until loaded
};

class CardTemplates {
public:
    // Fails with KAD_ERROR_FIND_RESOURCE, _LOAD_RESOURCE or _OUT_OF_MEMORY
    // (each logged); a failure leaves both released.
    void Load(UTK_LOG log);
    void Release();
    bool Loaded() const { return !front.pixels.empty() && !back.pixels.empty(); }

    CardTemplate front;
    CardTemplate back;
};

// A linked-in resource by type and id; false when there is none.
struct ResourceBytes {
    const uint8_t* data = nullptr;
    size_t size = 0;
};
bool FindResource(const char* type, int id, ResourceBytes* bytes);

}  // namespace velm::kad

#endif  // VELM_LIBSDK_LIBKAD_COMPOSE_CARDTEMPLATES_H
