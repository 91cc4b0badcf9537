/*
 * zkfp: the ZKT fingerprint sensor library (libzkfp.so), as LibTMB loads
 * it at run time. The library opens the sensor, acquires an image and its
 * template in one call, and compares and merges templates in a template
 * cache.
 *
 * Calls return 0 (ZKFP_OK) or a negative ZKFP code unless they say
 * otherwise. Images are 8-bit gray, rows top-down, of the width and height
 * the sensor reports (parameters 1 and 2). Templates are at most 2048 bytes.
 */
#ifndef VELM_OUTSIDE_ZKFP_ZKFP_H
#define VELM_OUTSIDE_ZKFP_ZKFP_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define ZKFP_API __attribute__((visibility("default")))

#define ZKFP_TEMPLATE_BYTES 2048

enum zkfp_code {
    ZKFP_OK = 0,
    ZKFP_ERROR_INITLIB = -1,     /* the library is not initialised */
    ZKFP_ERROR_INIT = -2,        /* the sensor could not be started */
    ZKFP_ERROR_NO_DEVICE = -3,   /* no sensor is attached */
    ZKFP_ERROR_INVALID_PARAM = -5,
    ZKFP_ERROR_OPEN = -6,
    ZKFP_ERROR_FAIL = -7,        /* the operation failed */
    ZKFP_ERROR_CAPTURE = -8,     /* no finger on the sensor yet */
    ZKFP_ERROR_EXTRACT = -9,     /* the press gave no usable template */
    ZKFP_ERROR_ABSORT = -10,
    ZKFP_ERROR_MEMORY_NOT_ENOUGH = -11,
    ZKFP_ERROR_BUSY = -12,
    ZKFP_ERROR_NOT_SAME_FINGER = -22, /* ZKFPM_DBMerge: the presses differ */
    ZKFP_ERROR_INVALID_HANDLE = -24,
    ZKFP_ERROR_DEVICE_GONE = -26 /* the sensor went away */
};

/* Parameters. */
#define ZKFP_PARAM_IMAGE_WIDTH 1
#define ZKFP_PARAM_IMAGE_HEIGHT 2
#define ZKFP_PARAM_VENDOR 1101       /* text, up to 128 bytes */
#define ZKFP_PARAM_PRODUCT 1102      /* text, up to 128 bytes */
#define ZKFP_PARAM_SERIAL 1103       /* text, up to 128 bytes */
#define ZKFP_PARAM_TEMPLATE_FORMAT 2002 /* 4-byte int; LibTMB sets 1 */

ZKFP_API int32_t ZKFPM_Init(void);
ZKFP_API int32_t ZKFPM_Terminate(void);
/* The sensor at `index`, or null when there is none. */
ZKFP_API void* ZKFPM_OpenDevice(int32_t index);
ZKFP_API int32_t ZKFPM_CloseDevice(void* device);
ZKFP_API int32_t ZKFPM_SetParameters(void* device, int32_t code, const uint8_t* value, uint32_t size);
/* size: in the room of value, out the bytes written. */
ZKFP_API int32_t ZKFPM_GetParameters(void* device, int32_t code, uint8_t* value, uint32_t* size);

/* Takes one press: its image into image (imageSize bytes) and its template
 * into tmpl; size: in the room of tmpl, out the template's bytes.
 * ZKFP_ERROR_CAPTURE while no finger lies on the sensor. */
ZKFP_API int32_t ZKFPM_AcquireFingerprint(void* device, uint8_t* image, uint32_t imageSize, uint8_t* tmpl,
                                          uint32_t* size);

/* The template cache: null when it cannot be made. */
ZKFP_API void* ZKFPM_DBInit(void);
ZKFP_API int32_t ZKFPM_DBFree(void* cache);
/* The similarity of two templates, 0 to 100 (higher is more alike), or a
 * negative code for a record that is no template. */
ZKFP_API int32_t ZKFPM_DBMatch(void* cache, const uint8_t* first, uint32_t firstSize, const uint8_t* second,
                               uint32_t secondSize);
/* Merges three presses of one finger into one template; size as above. */
ZKFP_API int32_t ZKFPM_DBMerge(void* cache, const uint8_t* first, const uint8_t* second, const uint8_t* third,
                               uint8_t* merged, uint32_t* size);

#ifdef __cplusplus
}
#endif

#endif  // VELM_OUTSIDE_ZKFP_ZKFP_H
