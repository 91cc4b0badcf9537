// ID_Fpr: the fingerprint algorithm module, on the stand-in's templates.
// A compressed image is a header ("VFC", the finger code) and the image at
// half its size each way.
#include "Finger.h"
#include "IdFingerprint.h"

#include <cstdio>
#include <cstring>

using namespace velm::idfp;

namespace {
// Set by FP_Begin and cleared by FP_End; only extraction and matching (and FP_ImageMatch through
// them) refuse with kNotStarted while it is false.
bool begun = false;
// Compressed layout: "VFC" in bytes 0 to 2, the finger code in byte 3, zeros up to byte 7, then
// the samples.
constexpr size_t kCompressedHeader = 8;

// Writes at most 256 bytes, zero included, into the caller's text, and nothing when the text is
// null.
void Say(char* text, const char* what)
{
    if (text != nullptr)
        std::snprintf(text, 256, "%s", what);
}
}  // namespace

extern "C" {

int32_t FP_GetVersion(uint8_t* version)
{
    if (version == nullptr)
        return kBadArgument;
    const uint8_t kVersion[4] = {1, 0, 0, 0};
    std::memcpy(version, kVersion, sizeof(kVersion));
    return kDone;
}

int32_t FP_Begin(void)
{
    begun = true;
    return kDone;
}

int32_t FP_End(void)
{
    begun = false;
    return kDone;
}

// The first argument is ignored; any result other than a built template is reported as
// kNotATemplate.
int32_t FP_FeatureExtract(uint8_t, uint8_t fingerCode, const uint8_t* image, uint8_t* feature)
{
    if (!begun)
        return kNotStarted;
    if (image == nullptr || feature == nullptr)
        return kBadArgument;
    return MakeTemplate(image, fingerCode, feature) ? kDone : kNotATemplate;
}

int32_t FP_FeatureMatch(const uint8_t* feature1, const uint8_t* feature2, float* similarity)
{
    if (!begun)
        return kNotStarted;
    if (feature1 == nullptr || feature2 == nullptr || similarity == nullptr)
        return kBadArgument;
    // A negative similarity means one of the buffers is not a template.
    float value = Similarity(feature1, feature2);
    if (value < 0)
        return kNotATemplate;
    *similarity = value;
    return kDone;
}

int32_t FP_ImageMatch(const uint8_t* image, const uint8_t* feature, float* similarity)
{
    // Extracts into a local template with finger code 0, so this call also needs FP_Begin first.
    uint8_t own[kFeatureBytes];
    int32_t result = FP_FeatureExtract(0, 0, image, own);
    return result != kDone ? result : FP_FeatureMatch(own, feature, similarity);
}

// Keeps every second pixel of every second row. The input-length argument is ignored, and the
// result is the number of compressed bytes, header included, rather than kDone.
int32_t FP_Compress(uint8_t, uint8_t, uint8_t fingerCode, const uint8_t* image, int32_t, uint8_t* compressed,
                    char* text)
{
    if (image == nullptr || compressed == nullptr) {
        Say(text, "bad argument");
        return kBadArgument;
    }
    std::memset(compressed, 0, kCompressedHeader);
    std::memcpy(compressed, "VFC", 3);
    compressed[3] = fingerCode;
    uint8_t* out = compressed + kCompressedHeader;
    for (int y = 0; y < kHeight; y += 2) {
        for (int x = 0; x < kWidth; x += 2)
            *out++ = image[static_cast<size_t>(y) * kWidth + x];
    }
    Say(text, "");
    return static_cast<int32_t>(kCompressedHeader + kImageBytes / 4);
}

int32_t FP_Decompress(const uint8_t* compressed, uint8_t* image, char* text)
{
    if (compressed == nullptr || image == nullptr || std::memcmp(compressed, "VFC", 3) != 0) {
        Say(text, "not a compressed fingerprint image");
        return kBadArgument;
    }
    const uint8_t* in = compressed + kCompressedHeader;
    // Each sample fills a 2x2 block: output pixel (5, 3) reads sample row 1, column 2. The finger
    // code in the header is not read.
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x)
            image[static_cast<size_t>(y) * kWidth + x] = in[static_cast<size_t>(y / 2) * (kWidth / 2) + x / 2];
    }
    Say(text, "");
    return kDone;
}

int32_t FP_GetQualityScore(const uint8_t* image, uint8_t* score)
{
    if (image == nullptr || score == nullptr)
        return kBadArgument;
    *score = Quality(image);
    return kDone;
}

int32_t FP_GenFeatureFromEmpty1(uint8_t, uint8_t fingerCode, uint8_t* feature)
{
    return FP_GenFeatureFromEmpty2(fingerCode, feature);
}

// Writes a zeroed template of kFeatureBytes with only its fixed header bytes and the finger code
// set.
int32_t FP_GenFeatureFromEmpty2(uint8_t fingerCode, uint8_t* feature)
{
    if (feature == nullptr)
        return kBadArgument;
    // The template of a finger that could not be taken: header alone.
    std::memset(feature, 0, kFeatureBytes);
    feature[0] = 0x43;
    feature[1] = 0x01;
    feature[4] = 1;
    feature[5] = fingerCode;
    return kDone;
}

}  // extern "C"
