/*
 * LibFCX: the face library.
 *
 * Compares the face of every camera frame with a reference face, or scores
 * its liveness, on a worker thread of its own with an outside face SDK.
 * This header holds the instance lifecycle and the library's error codes.
 *
 * Every export returns an fcx_error code, 0 for success; a null handle
 * gives 2. Texts are UTF-16.
 */
#ifndef VELM_LIBSDK_COMMON_LIBFCX_H
#define VELM_LIBSDK_COMMON_LIBFCX_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#else
#include <uchar.h>
#endif

#define FCX_API __attribute__((visibility("default")))

enum fcx_error {
    FCX_OK = 0,
    FCX_ERROR_EXCEPTION = 1,
    FCX_ERROR_INVALID_HANDLE = 2,
    FCX_ERROR_NULL_POINTER = 3,
    FCX_ERROR_OUT_OF_MEMORY = 4,
    FCX_ERROR_SIZE = 5,
    FCX_ERROR_DETECT_TYPE = 6,
    FCX_ERROR_CREATE_QUEUE = 7,
    FCX_ERROR_CREATE_THREAD = 8,
    FCX_ERROR_POST_FRAME = 9,
    FCX_ERROR_NO_FACE = 11,
    FCX_ERROR_EXTRACT_FEATURE = 12,
    FCX_ERROR_OPEN_FEATURE_DB = 13,
    FCX_ERROR_VERIFY_FEATURE_DB = 14,
    FCX_ERROR_READ_FEATURE_DB = 15,
    FCX_ERROR_THFI_CREATE = 17,
    FCX_ERROR_FEATURE_INIT = 18, /* its text is that of 17 */
    FCX_ERROR_THFM_CREATE = 19,
    FCX_ERROR_THFL_CREATE = 20,
    FCX_ERROR_LOAD_LIBRARY = 21,
    FCX_ERROR_GET_FUNCTION = 22
};

/* Lifecycle. A new handle is closed. FCX_Cleanup stops the worker of a
 * running handle and gives 0, also on a closed one. FCX_Delete frees the
 * handle. */
FCX_API void* FCX_Create(void);
FCX_API int32_t FCX_Cleanup(void* handle);
FCX_API int32_t FCX_Delete(void* handle);

/* Constant English text of an fcx_error code, null for any other code. */
FCX_API const char16_t* FCX_GetErrorStr(int32_t code);

#ifdef __cplusplus
}
#endif

#endif  // VELM_LIBSDK_COMMON_LIBFCX_H
