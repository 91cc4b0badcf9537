// What the three fingerprint stand-ins share: the simulated finger, its
// templates and their comparison, 8-bit BMP files.
#ifndef VELM_OUTSIDE_IDFINGERPRINT_FINGER_H
#define VELM_OUTSIDE_IDFINGERPRINT_FINGER_H

#include <cstddef>
#include <cstdint>

namespace velm::idfp {

constexpr int kWidth = 256;
constexpr int kHeight = 360;
constexpr size_t kImageBytes = static_cast<size_t>(kWidth) * kHeight;
constexpr size_t kFeatureBytes = 512;
constexpr size_t kBmpHeaderBytes = 1078;
constexpr size_t kBmpBytes = kBmpHeaderBytes + kImageBytes;

constexpr int32_t kDone = 1;
constexpr int32_t kBadArgument = -1;
constexpr int32_t kNotStarted = -2;
constexpr int32_t kNotATemplate = -3;

// The finger the simulated sensor always sees: ridges around a core.
void CaptureFinger(uint8_t* image);
// A template of an image (false for a blank one).
bool MakeTemplate(const uint8_t* image, uint8_t fingerCode, uint8_t* feature);
// 0 to 1; negative when either is no template.
float Similarity(const uint8_t* feature1, const uint8_t* feature2);
// An image's quality, 0 to 100.
uint8_t Quality(const uint8_t* image);
void WriteBmp(const uint8_t* image, uint8_t* bmp);
// The image of an 8-bit BMP of the sensor's size; false for anything else.
bool ReadBmp(const uint8_t* bmp, uint8_t* image);

}  // namespace velm::idfp

#endif  // VELM_OUTSIDE_IDFINGERPRINT_FINGER_H
