/*
 * WltRS: the ID card photo decoder the Tandrix driver loads from its own
 * folder (libWltRS.so beside libTandrix.so).
 *
 * GetBmp reads the 1024-byte coded photo at `path` (8-bit path, UTF-8) and
 * writes beside it, under the same name with the extension ".bmp", the
 * 102 x 126 photo as a 24-bit BMP file of 38862 bytes, readable by the owner
 * only. `mode` is the reader's interface: 1 (USB) or 2 (serial); both decode
 * the same way. Results:
 *    1  the BMP was written
 *    0  null path or unknown mode
 *   -1  the coded file is missing, not a regular file or not 1024 bytes
 *   -2  the bytes are not a coded photo (header or check value wrong)
 *   -3  the BMP could not be written
 */
#ifndef VELM_OUTSIDE_WLTRS_WLTRS_H
#define VELM_OUTSIDE_WLTRS_WLTRS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define WLTRS_API __attribute__((visibility("default")))

WLTRS_API int32_t GetBmp(const char* path, int32_t mode);

typedef int32_t (*WltRS_GetBmp)(const char* path, int32_t mode);

#ifdef __cplusplus
}
#endif

#endif  // VELM_OUTSIDE_WLTRS_WLTRS_H
