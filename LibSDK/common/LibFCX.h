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

/* Detection types. */
enum fcx_type {
    FCX_TYPE_COMPARE = 1, /* every frame's face against the reference face */
    FCX_TYPE_LIVENESS = 2 /* every frame's face scored for liveness */
};

/* Result kinds: the job that ended. */
enum fcx_kind {
    FCX_KIND_REFERENCE = 0, /* the reference feature was extracted */
    FCX_KIND_COMPARE = 1,
    FCX_KIND_LIVENESS = 2
};

/* error: an fcx_error (0, 1 or 11); score: 100 x the similarity or the
 * liveness, truncated; 0 for kind 0 and after a failure. Runs on the
 * worker thread. */
typedef void (*FCX_CALLBACK)(int32_t error, int32_t kind, int32_t score, void* user);

/* Left, top, right, bottom of a face, in pixels of the image. */
typedef struct fcx_rect {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
} fcx_rect;

/* Images are 24-bit bitmaps: 3 bytes a pixel (blue, green, red), each row
 * padded to a multiple of 4 bytes, rows in the bitmap's own order. */

/* Lifecycle. A new handle is closed. FCX_Startup starts a closed handle
 * (type 2 uses neither the size nor the image); the reference image is
 * copied. FCX_Cleanup stops the worker of a running handle and gives 0, also
 * on a closed one. FCX_Delete frees the handle. */
FCX_API void* FCX_Create(void);
FCX_API int32_t FCX_Startup(void* handle, int32_t type, int32_t width, int32_t height, const uint8_t* reference,
                            FCX_CALLBACK callback, void* user);
FCX_API int32_t FCX_Cleanup(void* handle);
FCX_API int32_t FCX_Delete(void* handle);

/* Hands a frame to the worker; dropped (still 0) while the worker is busy
 * or the handle closed. */
FCX_API int32_t FCX_Detect(void* handle, int32_t width, int32_t height, const uint8_t* image);

/* The one face of an image, on the calling thread: 11 for none, 1 for more.
 * mask (may be null; type 1 only) receives the SDK's mask result. */
FCX_API int32_t FCX_Landmark(void* handle, int32_t width, int32_t height, const uint8_t* image, fcx_rect* face,
                             int32_t* mask);

/* Constant English text of an fcx_error code, null for any other code. */
FCX_API const char16_t* FCX_GetErrorStr(int32_t code);

#ifdef __cplusplus
}
#endif

#endif  // VELM_LIBSDK_COMMON_LIBFCX_H
