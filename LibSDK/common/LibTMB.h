/*
 * LibTMB: the fingerprint library.
 *
 * Captures fingerprint features and templates from one sensor of the
 * Aratek, ZAZ or ZKT families, saves fingerprint images and compares
 * features. This header holds the instance lifecycle and the library's
 * error codes.
 *
 * Every export returns a tmb_error code, 0 for success; a null handle gives
 * 2. Texts are UTF-16; record and image texts handed to the callback are
 * LibUTK system strings the callback owns and frees (UTK_SysFreeString).
 */
#ifndef VELM_LIBSDK_COMMON_LIBTMB_H
#define VELM_LIBSDK_COMMON_LIBTMB_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#else
#include <uchar.h>
#endif

#define TMB_API __attribute__((visibility("default")))

enum tmb_error {
    TMB_OK = 0,
    TMB_ERROR_EXCEPTION = 1,
    TMB_ERROR_INVALID_HANDLE = 2,
    TMB_ERROR_NULL_POINTER = 3,
    TMB_ERROR_OUT_OF_MEMORY = 4,
    TMB_ERROR_CANCELLED = 5,
    TMB_ERROR_IMAGE_FORMAT = 6,
    TMB_ERROR_SAVE_IMAGE = 7,
    TMB_ERROR_NOT_STARTED = 8,
    TMB_ERROR_ALREADY_STARTED = 9,
    TMB_ERROR_NOT_OPEN = 10,
    TMB_ERROR_ALREADY_OPEN = 11,
    TMB_ERROR_INIT_MEMBERS = 12,
    TMB_ERROR_CREATE_OBJECT = 13,
    TMB_ERROR_DEVICE_NOT_FOUND = 14,
    TMB_ERROR_OPEN_DEVICE = 15,
    TMB_ERROR_INVALID_OPERATION = 16,
    TMB_ERROR_COLLECT_FEATURE = 17,
    TMB_ERROR_COLLECT_TEMPLATE = 18,
    TMB_ERROR_DECODE_DATA = 19,
    TMB_ERROR_DATA_LENGTH = 20,
    TMB_ERROR_BACKEND_QUEUE = 21, /* a back-end's start could not create its queue */
    TMB_ERROR_CREATE_THREAD = 22,
    TMB_ERROR_ZAZ_OPEN_DEVICE = 23,
    TMB_ERROR_CREATE_QUEUE = 24, /* a start export could not queue its job */
    TMB_ERROR_ZAZ_GET_IMAGE = 25,
    TMB_ERROR_ZAZ_UP_IMAGE = 26,
    TMB_ERROR_ZAZ_GEN_CHAR = 27,
    TMB_ERROR_ZAZ_UP_CHAR = 28,
    TMB_ERROR_ZAZ_REG_MODULE = 29,
    TMB_ERROR_ZAZ_STORE_CHAR = 30,
    TMB_ERROR_ZAZ_LOAD_CHAR = 31,
    TMB_ERROR_ZAZ_DOWN_CHAR = 32,
    TMB_ERROR_ZAZ_MATCH = 33,
    TMB_ERROR_TOO_FEW_FEATURES = 34,
    TMB_ERROR_ZKFPM_INIT = 35,
    TMB_ERROR_ZKFPM_DB_INIT = 36,
    TMB_ERROR_ZKFPM_ACQUIRE = 37,
    TMB_ERROR_ZKFPM_DB_MERGE = 38
};

/* Sensor families (second argument of TMB_Startup). */
enum tmb_backend {
    TMB_BACKEND_ARATEK = 1, /* the vendor's control plugin; records are hexadecimal text */
    TMB_BACKEND_ZAZ = 2,    /* libZAZAPIt.so; records are Base64 of 512 bytes */
    TMB_BACKEND_ZKT = 3     /* libzkfp.so, loaded at run time; records are Base64 */
};

/* Image formats of a capture job. */
enum tmb_image_format {
    TMB_IMAGE_NONE = -1,
    TMB_IMAGE_BMP = 0,
    TMB_IMAGE_JPEG = 2,   /* quality 80 */
    TMB_IMAGE_PNG = 13,
    TMB_IMAGE_BASE64 = 50 /* JPEG, quality 80, as Base64 text in the image callback */
};

/* Callback kinds. */
enum tmb_kind {
    TMB_KIND_IMAGE = 0,    /* an image of press `count`, or a notice (error 34: press again) */
    TMB_KIND_FEATURE = 1,  /* the end of a feature job; data is the record */
    TMB_KIND_TEMPLATE = 2  /* the end of a template job; data is the template */
};

/* error: a tmb_error; data: a system string or null, owned by the callee. */
typedef void (*TMB_CALLBACK)(int32_t error, int32_t kind, int32_t count, char16_t* data, void* user);

/* Lifecycle. TMB_Cleanup stops what the selected back-end runs and gives 0,
 * also on a handle that is not started. TMB_Delete frees the handle. A
 * back-end type outside tmb_backend is kept, and every later call on the
 * handle then does nothing and gives 0. log: a LibUTK log handle or null. */
TMB_API void* TMB_Create(void);
TMB_API int32_t TMB_Startup(void* handle, int32_t backend, void* log);
TMB_API int32_t TMB_Cleanup(void* handle);
TMB_API int32_t TMB_Delete(void* handle);

/* The sensor. Open runs the back-end's worker; the callback runs on it. */
TMB_API int32_t TMB_OpenDevice(void* handle, TMB_CALLBACK callback, void* user);
TMB_API int32_t TMB_CloseDevice(void* handle);

/* Jobs, one at a time (16 while one runs). path: where formats 0, 2 and 13
 * save each press's image (copied; up to 1023 units). A job ends with its
 * final callback, or with error 5 after the matching stop. */
TMB_API int32_t TMB_StartFeature(void* handle, int32_t format, const char16_t* path);
TMB_API int32_t TMB_StopFeature(void* handle);
TMB_API int32_t TMB_StartTemplate(void* handle, int32_t format, const char16_t* path);
TMB_API int32_t TMB_StopTemplate(void* handle);

/* Compares two records of the same back-end; score: higher is more alike. */
TMB_API int32_t TMB_VerifyFeature(void* handle, const char16_t* first, const char16_t* second, int16_t* score);

/* Constant English text of a tmb_error code, null for any other code. */
TMB_API const char16_t* TMB_GetErrorStr(int32_t code);

#ifdef __cplusplus
}
#endif

#endif  // VELM_LIBSDK_COMMON_LIBTMB_H
