// The image codec module Pellora uses for the health card's photo: an image
// file (a 24-bit BMP) to WebP bytes of at most a given size, and WebP bytes
// back to such a file.
#ifndef VELM_KT915P03_SDK_WEBP_IMAGECODEC_H
#define VELM_KT915P03_SDK_WEBP_IMAGECODEC_H

#include <cstdint>

#ifdef __cplusplus
extern "C" {
#endif

#define WEBP_API __attribute__((visibility("default")))

/* The coded length (1 or more); -1 the image could not be coded within
 * size bytes (or a bad argument), -2 the file could not be opened or is not
 * a 24-bit BMP. */
WEBP_API int32_t img_encode_to_buf(const char* imageFile, uint8_t* buffer, int32_t size);
/* 0; -1 a bad argument, -2 not a WebP image, -3 the file could not be
 * written, -4 no memory for the image. */
WEBP_API int32_t img_decode_to_buf(const uint8_t* coded, int32_t length, const char* imageFile);

#ifdef __cplusplus
}
#endif

#endif  // VELM_KT915P03_SDK_WEBP_IMAGECODEC_H
