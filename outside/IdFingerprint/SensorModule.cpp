// The capture module of the reader's own fingerprint sensor.
#include "Finger.h"
#include "IdFingerprint.h"

#include <cstdio>
#include <vector>

using namespace velm::idfp;

namespace {
// LIVESCAN_Init sets this and LIVESCAN_Close clears it. Capture calls return kNotStarted while it
// is false; Match2Char and GetCharFromBMP do not check it.
bool started = false;

std::vector<uint8_t> Capture()
{
    std::vector<uint8_t> image(kImageBytes);
    CaptureFinger(image.data());
    return image;
}

// Rounds a 0..1 similarity to 0..100; for example, 0.834 becomes 83.9, which truncates to 83.
int32_t Score(float similarity)
{
    return static_cast<int32_t>(similarity * 100.0f + 0.5f);
}
}  // namespace

extern "C" {

int32_t LIVESCAN_Init(void)
{
    started = true;
    return kDone;
}

int32_t LIVESCAN_Close(void)
{
    started = false;
    return kDone;
}

int32_t LIVESCAN_GetErrorInfo(int32_t error, char* text)
{
    if (text == nullptr)
        return kBadArgument;
    const char* what = error == kBadArgument    ? "bad argument"
                       : error == kNotStarted   ? "the sensor is not initialised"
                       : error == kNotATemplate ? "not a fingerprint template or image"
                                                : "unknown error";
    // Writes at most 255 characters plus the terminator, so the caller's buffer must hold 256
    // bytes.
    std::snprintf(text, 256, "%s", what);
    return kDone;
}

int32_t LIVESCAN_GetFPBmpData(int32_t channel, uint8_t* bmp)
{
    if (!started)
        return kNotStarted;
    if (channel != 0 || bmp == nullptr)
        return kBadArgument;
    WriteBmp(Capture().data(), bmp);
    return kDone;
}

int32_t LIVESCAN_GetCharFromSensor(uint8_t* feature)
{
    if (!started)
        return kNotStarted;
    if (feature == nullptr)
        return kBadArgument;
    // The finger code is always 0 here, and a blank capture is reported as kNotATemplate.
    return MakeTemplate(Capture().data(), 0, feature) ? kDone : kNotATemplate;
}

int32_t LIVESCAN_Match2Char(const uint8_t* feature1, const uint8_t* feature2, int32_t* score)
{
    if (feature1 == nullptr || feature2 == nullptr || score == nullptr)
        return kBadArgument;
    float similarity = Similarity(feature1, feature2);
    if (similarity < 0)
        return kNotATemplate;
    *score = Score(similarity);
    return kDone;
}

int32_t LIVESCAN_GetCharFromBMP(const uint8_t* bmp, uint8_t* feature)
{
    if (bmp == nullptr || feature == nullptr)
        return kBadArgument;
    std::vector<uint8_t> image(kImageBytes);
    // A BMP that fails ReadBmp's header checks is reported as not a template.
    if (!ReadBmp(bmp, image.data()))
        return kNotATemplate;
    return MakeTemplate(image.data(), 0, feature) ? kDone : kNotATemplate;
}

int32_t LIVESCAN_MatchCharFromSensor(const uint8_t* feature, int32_t* score)
{
    if (!started)
        return kNotStarted;
    uint8_t captured[kFeatureBytes];
    // The feature pointer is checked inside Match2Char, after the capture. Every capture is the
    // same finger, so a template taken from this sensor scores 100.
    int32_t result = LIVESCAN_GetCharFromSensor(captured);
    return result != kDone ? result : LIVESCAN_Match2Char(feature, captured, score);
}

}  // extern "C"
