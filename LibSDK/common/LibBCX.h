/*
 * LibBCX: the maker's barcode library.
 *
 * Reads barcodes in a worker process behind a local socket, so that a
 * hostile image cannot take the caller down. This header holds the
 * lifecycle of a reader instance.
 *
 * Every operation returns a 32-bit code, 0 for success (see bcx_error); a
 * null instance gives 2. Texts are UTF-16.
 */
#ifndef VELM_LIBBCX_H
#define VELM_LIBBCX_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#else
#include <uchar.h>
#endif

#define BCX_API __attribute__((visibility("default")))

enum bcx_error {
    BCX_OK = 0,
    BCX_ERROR_EXCEPTION = 1,         /* unexpected internal failure */
    BCX_ERROR_INVALID_HANDLE = 2,
    BCX_ERROR_INVALID_ARGUMENT = 3,
    BCX_ERROR_OUT_OF_MEMORY = 4,
    BCX_ERROR_NOT_STARTED = 5,       /* BCX_Startup has not succeeded */
    BCX_ERROR_WORKER_START = 6,      /* the barcode worker could not be started */
    BCX_ERROR_INVALID_REGION = 7,    /* the region lies outside the image or is empty */
    BCX_ERROR_ALREADY_STARTED = 8,   /* BCX_Startup on a started instance */
    BCX_ERROR_IMAGE_DECODE = 16,     /* the image could not be decoded */
    BCX_ERROR_WORKER_LOST = 21       /* the barcode worker ended without an answer */
};

/* Lifecycle. Cleanup stops a running reading and the worker, and does
 * nothing on an instance that is not started; Delete cleans up first. */
BCX_API void *BCX_Create(void);
BCX_API int32_t BCX_Cleanup(void *instance);
BCX_API int32_t BCX_Delete(void *instance);

/* Constant English text of a code, null for an unknown code. */
BCX_API const char16_t *BCX_GetErrorStr(int32_t code);

#ifdef __cplusplus
}
#endif

#endif /* VELM_LIBBCX_H */
