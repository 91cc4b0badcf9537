// The image codec module for the health card's photo (libWebP.so, carried
// by the facade beside Pellora): found as Harvex is, by its name first,
// then beside Pellora. Bound at every open and, when missing then, at the
// photo's first use; a module without its two functions leaves the photo
// functions failing with KT_PELLORA_NO_CODEC.
#ifndef VELM_KT915P03_SDK_PELLORA_CONNECTION_CODECBINDING_H
#define VELM_KT915P03_SDK_PELLORA_CONNECTION_CODECBINDING_H

#include "platform/DynamicLibrary.h"

#include <cstdint>
#include <string>

namespace velm::pellora {

class CodecBinding {
public:
    static constexpr char kFileName[] = "libWebP.so";

    using Encode = int32_t (*)(const char* imageFile, uint8_t* buffer, int32_t size);
    using Decode = int32_t (*)(const uint8_t* coded, int32_t length, const char* imageFile);

    // Whether both functions were found.
    bool Bind();
    bool IsBound() const { return encode_ != nullptr && decode_ != nullptr; }
    // Bound already, or now.
    bool Ready() { return IsBound() || Bind(); }

    Encode EncodeToBuffer() const { return encode_; }
    Decode DecodeToFile() const { return decode_; }

private:
    platform::DynamicLibrary library_;
    Encode encode_ = nullptr;
    Decode decode_ = nullptr;
};

// The process's codec.
CodecBinding& Codec();

}  // namespace velm::pellora

#endif  // VELM_KT915P03_SDK_PELLORA_CONNECTION_CODECBINDING_H
