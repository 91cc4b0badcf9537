/*
 * ZAZAPIt: the ZAZ fingerprint sensor library (libZAZAPIt.so), as LibTMB
 * links it. The sensor keeps an image buffer, two character (feature)
 * buffers and a template store; the host drives every step.
 *
 * Every call but ZAZSetIMGLen addresses the sensor by its 32-bit address
 * (0xFFFFFFFF: any sensor) and returns a ZAZ code, 0 for success. Images
 * are 8-bit gray, rows top-down, of the size ZAZSetIMGLen set (256 x 288
 * by default); character files are 512 bytes.
 */
#ifndef VELM_OUTSIDE_ZAZAPIT_ZAZAPIT_H
#define VELM_OUTSIDE_ZAZAPIT_ZAZAPIT_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define ZAZ_API __attribute__((visibility("default")))

#define ZAZ_ANY_ADDRESS 0xFFFFFFFFu
#define ZAZ_CHAR_BYTES 512
#define ZAZ_INFO_PAGE_BYTES 512

enum zaz_code {
    ZAZ_OK = 0,
    ZAZ_ERROR_PACKET = 1,      /* the sensor did not answer or answered garbage */
    ZAZ_NO_FINGER = 2,         /* ZAZGetImage: nothing lies on the sensor */
    ZAZ_ERROR_IMAGE = 3,       /* the image could not be taken */
    ZAZ_ERROR_DISORDER = 6,    /* ZAZGenChar: the image is too disordered */
    ZAZ_FEW_POINTS = 7,        /* ZAZGenChar: the press gave too few feature points */
    ZAZ_NOT_MATCHED = 8,       /* ZAZMatch: the two buffers differ */
    ZAZ_ERROR_MERGE = 10,      /* ZAZRegModule: the buffers are not one finger */
    ZAZ_ERROR_PAGE = 11,       /* a template page outside the store */
    ZAZ_ERROR_UPLOAD = 13,     /* ZAZUpImage, ZAZUpChar: the transfer failed */
    ZAZ_ERROR_DOWNLOAD = 14,   /* ZAZDownChar: the sensor refused the record */
    ZAZ_ERROR_ARGUMENT = 0x20, /* a null pointer, unknown buffer, wrong length */
    ZAZ_ERROR_DEVICE = 0x21    /* no sensor is open, or it went away */
};

/* Opens the sensor: type 2 is USB; port, baud rate, packet size code and
 * password as the vendor defines them (LibTMB passes 0, 0, 2, 0). */
ZAZ_API int32_t ZAZOpenDeviceEx(void** device, int32_t type, int32_t port, int32_t baud, int32_t packetSize,
                                int32_t password);
ZAZ_API int32_t ZAZCloseDeviceEx(void* device);

/* The sensor's 512-byte information page: capacity (bytes 4-5, high byte
 * first), security level (6-7), address (8-11), packet size code (12-13),
 * baud field (14-15), product series (28-35, 8 characters). */
ZAZ_API int32_t ZAZReadInfPage(void* device, uint32_t address, uint8_t* page);

/* Empties the sensor's character buffers. */
ZAZ_API int32_t ZAZEmpty(void* device, uint32_t address);
/* The size of the images ZAZUpImage uploads. */
ZAZ_API int32_t ZAZSetIMGLen(int32_t width, int32_t height);

/* Takes an image into the sensor's image buffer: ZAZ_NO_FINGER while
 * nothing lies on it. */
ZAZ_API int32_t ZAZGetImage(void* device, uint32_t address);
/* Uploads the image buffer into image (width x height bytes); length
 * receives the bytes written. */
ZAZ_API int32_t ZAZUpImage(void* device, uint32_t address, uint8_t* image, int32_t* length);
/* Extracts the features of the image buffer into character buffer 1 or 2. */
ZAZ_API int32_t ZAZGenChar(void* device, uint32_t address, int32_t buffer);
/* Merges character buffers 1 and 2 into a template, left in both. */
ZAZ_API int32_t ZAZRegModule(void* device, uint32_t address);
/* Stores character buffer `buffer` at template page `page`, and back. */
ZAZ_API int32_t ZAZStoreChar(void* device, uint32_t address, int32_t buffer, int32_t page);
ZAZ_API int32_t ZAZLoadChar(void* device, uint32_t address, int32_t buffer, int32_t page);
/* Uploads character buffer `buffer` into record (room for 512 bytes);
 * length receives the bytes written. */
ZAZ_API int32_t ZAZUpChar(void* device, uint32_t address, int32_t buffer, uint8_t* record, int32_t* length);
/* Downloads a record of `length` bytes (512) into character buffer `buffer`. */
ZAZ_API int32_t ZAZDownChar(void* device, uint32_t address, int32_t buffer, const uint8_t* record, int32_t length);
/* Compares character buffers 1 and 2; score: 0 to 1000, higher is more
 * alike. ZAZ_NOT_MATCHED (with the score) when it is below the sensor's
 * security level. */
ZAZ_API int32_t ZAZMatch(void* device, uint32_t address, int32_t* score);

#ifdef __cplusplus
}
#endif

#endif  // VELM_OUTSIDE_ZAZAPIT_ZAZAPIT_H
