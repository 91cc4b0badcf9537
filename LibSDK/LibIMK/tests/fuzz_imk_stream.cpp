// Any bytes through IMK_STREAM_To_DIB: the decoders must refuse what they
// cannot read without crashing, leaking or reaching past the input.
#include "common/LibIMK.h"
#include "common/LibUTK.h"

#include <cstddef>
#include <cstdint>

namespace {

// Small bounds keep every accepted image well under the fuzzer's memory cap.
constexpr int32_t kFuzzMaxSide = 4096;
constexpr int32_t kFuzzMaxMegapixels = 4;

void* fuzzInstance()
{
    static void* instance = [] {
        void* created = IMK_Create();
        IMK_Startup(created);
        IMK_SetDecodeLimits(created, kFuzzMaxSide, kFuzzMaxMegapixels);
        return created;
    }();
    return instance;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    int32_t format = 0, width = 0, height = 0, bits = 0, xdpi = 0;
    void* dib = nullptr;
    IMK_STREAM_To_DIB(fuzzInstance(), data, static_cast<uint32_t>(size), &format, &width, &height, &bits, &xdpi, &dib);
    UTK_Free(dib);
    return 0;
}
