// The ID card photo: the outside decoder turns the coded photo into a BMP,
// LibIMK makes a JPEG of it, and both are kept as bytes and Base64 text.
#ifndef VELM_TANDRIX_CARDS_PHOTOSTEP_H
#define VELM_TANDRIX_CARDS_PHOTOSTEP_H

#include "cards/IdCardStore.h"
#include "platform/DynamicLibrary.h"

#include <cstdint>

namespace velm::tandrix {

class DiagnosticLog;

// The decoder's one export: the coded photo's 8-bit path and the reader's
// interface (2, serial); 1 when it wrote the BMP beside the coded file.
using GetBmpFunction = int32_t (*)(const char* path, int32_t mode);
constexpr int32_t kSerialInterface = 2;
constexpr int32_t kGetBmpSuccess = 1;
constexpr size_t kBmpPhotoSize = 38862;  // 102 x 126, 24 bits
// A JPEG larger than the BMP it came from is not kept.
constexpr size_t kMaxJpegSize = kBmpPhotoSize;

// The decoder, loaded from the driver's own folder the first time it is
// found and kept loaded from then on.
class PhotoDecoderModule {
public:
    GetBmpFunction Resolve();

private:
    platform::DynamicLibrary library_;
    GetBmpFunction function_ = nullptr;
};

// Fills the store's photo fields; leaves them empty when any step fails.
void DecodeIdCardPhoto(PhotoDecoderModule& decoder, const DiagnosticLog& log, IdCardStore* store);

}  // namespace velm::tandrix

#endif  // VELM_TANDRIX_CARDS_PHOTOSTEP_H
