// Saving or encoding a fingerprint image as every back-end delivers it: the
// sensor's 8-bit gray picture, its ridges drawn in blue on the gray.
#ifndef VELM_LIBSDK_LIBTMB_FINGERPRINTIMAGE_H
#define VELM_LIBSDK_LIBTMB_FINGERPRINTIMAGE_H

#include <cstdint>

#include "common/LibUTK.h"

namespace velm::tmb {

// True for the image formats a job accepts (-1, 0, 2, 13, 50).
bool IsImageFormat(int32_t format);

// Pixels whose blue byte is below this become pure blue.
constexpr uint8_t kRidgeLevel = 203;

// Recolours a 24-bit DIB (rows padded to 4 bytes) in place: every pixel
// whose blue byte is below kRidgeLevel becomes pure blue.
void PaintRidgesBlue(uint8_t* dib, int width, int height);

// Saves the gray image (rows of exactly width bytes) in the format (0 BMP,
// 2 JPEG, 13 PNG at path; 50 Base64 JPEG into *text, a system string the
// caller owns), at 96 dpi. 0, 4 when memory ran out, 7 for any other
// failure; each failure is logged.
int32_t SaveFingerprintImage(UTK_LOG log, int32_t format, const char16_t* path, const uint8_t* gray, int width,
                             int height, char16_t** text);

}  // namespace velm::tmb

#endif  // VELM_LIBSDK_LIBTMB_FINGERPRINTIMAGE_H
