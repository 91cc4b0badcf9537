/*
 * mtx_32: the vendor driver of the mt multi-card reader's ID card side, as
 * LibKAD calls it (DIDUD/mt/libmtx_32.so). This stand-in answers from the
 * card description file named by VELM_READER_CARD (see
 * outside/CardFile/CardFile.h); without the file no reader is attached.
 */
#ifndef VELM_OUTSIDE_MTX_32_MTX_32_H
#define VELM_OUTSIDE_MTX_32_MTX_32_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define MTX_API __attribute__((visibility("default")))

/* The device (0 and above), or -1 when no reader answers. */
MTX_API int32_t device_open(int32_t port, int32_t baud);
MTX_API int32_t device_close(int32_t device);
/* Reads the card lying on the reader: 0 read, -1 device not open, -3 no
 * card. kind: 0 resident ID card, 1 foreigner's permanent residence card,
 * 2 residence permit. text (4096 bytes): UTF-8 fields, each ended by "|":
 * name|sex|nation|birth date|address|ID number|authority|valid-from|
 * valid-until|. The photo is written to photo_path as a 24-bit bitmap file
 * of 102 x 126 pixels (mode 0600). options: 0. */
MTX_API int16_t IDCard_ReadCard_Foreign(int32_t device, const char* photo_path, int32_t* kind, char* text,
                                        int32_t options);

#ifdef __cplusplus
}
#endif

#endif  // VELM_OUTSIDE_MTX_32_MTX_32_H
