/*
 * LibTMB: the fingerprint library.
 *
 * Captures fingerprint features and templates from one sensor of the
 * Aratek, ZAZ or ZKT families, saves fingerprint images and compares
 * features. This header holds the instance lifecycle and the library's
 * error codes.
 *
 * Every export returns a tmb_error code, 0 for success; a null handle gives
 * 2. Texts are UTF-16.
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

/* Lifecycle. TMB_Cleanup stops what the selected back-end runs and gives 0,
 * also on a handle that is not started. TMB_Delete frees the handle. */
TMB_API void* TMB_Create(void);
TMB_API int32_t TMB_Cleanup(void* handle);
TMB_API int32_t TMB_Delete(void* handle);

/* Constant English text of a tmb_error code, null for any other code. */
TMB_API const char16_t* TMB_GetErrorStr(int32_t code);

#ifdef __cplusplus
}
#endif

#endif  // VELM_LIBSDK_COMMON_LIBTMB_H
