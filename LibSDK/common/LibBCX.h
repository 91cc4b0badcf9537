/*
 * LibBCX: the maker's barcode library.
 *
 * Reads barcodes in a worker process behind a local socket, so that a
 * hostile image cannot take the caller down: a worker that dies ends its
 * reading with BCX_ERROR_WORKER_LOST, and the next reading starts a new one.
 *
 * Every operation returns a 32-bit code, 0 for success (see bcx_error); a
 * null instance gives 2. Texts are UTF-16.
 */
#ifndef VELM_LIBSDK_COMMON_LIBBCX_H
#define VELM_LIBSDK_COMMON_LIBBCX_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#else
#include <uchar.h>
#endif

#define BCX_API __attribute__((visibility("default")))

enum bcx_error {
    BCX_OK = 0,
    BCX_ERROR_EXCEPTION = 1, /* unexpected internal failure */
    BCX_ERROR_INVALID_HANDLE = 2,
    BCX_ERROR_INVALID_ARGUMENT = 3, /* no image, no callback, a negative frequency, a bad socket name */
    BCX_ERROR_OUT_OF_MEMORY = 4,
    BCX_ERROR_NOT_STARTED = 5,     /* BCX_Startup has not succeeded */
    BCX_ERROR_WORKER_START = 6,    /* the barcode worker could not be started */
    BCX_ERROR_INVALID_REGION = 7,  /* the region lies outside the image or is empty */
    BCX_ERROR_ALREADY_STARTED = 8, /* BCX_Startup on a started instance */
    BCX_ERROR_BUSY = 9,            /* a reading of this instance is still running */
    BCX_ERROR_IMAGE_DECODE = 16,   /* the image could not be decoded */
    BCX_ERROR_WORKER_LOST = 21     /* the barcode worker ended without an answer */
};

/* Symbologies, as LibPRX reports them too. */
enum bcx_type {
    BCX_TYPE_NONE = 0,
    BCX_TYPE_QR_CODE = 1,
    BCX_TYPE_MICRO_QR_CODE = 2,
    BCX_TYPE_DATA_MATRIX = 3,
    BCX_TYPE_PDF417 = 4,
    BCX_TYPE_AZTEC = 5,
    BCX_TYPE_CODE_128 = 6,
    BCX_TYPE_CODE_39 = 7,
    BCX_TYPE_CODE_93 = 8,
    BCX_TYPE_CODABAR = 9,
    BCX_TYPE_EAN_13 = 10,
    BCX_TYPE_EAN_8 = 11,
    BCX_TYPE_UPC_A = 12,
    BCX_TYPE_UPC_E = 13,
    BCX_TYPE_ITF = 14,
    BCX_TYPE_DATABAR = 15,
    BCX_TYPE_DATABAR_EXPANDED = 16,
    BCX_TYPE_MAXICODE = 17
};

/* One code read: its symbology and its text, zero-terminated (a longer
 * text is cut at 8191 units). */
#define BCX_TEXT_UNITS 8192
typedef struct bcx_result {
    int32_t type;
    char16_t text[BCX_TEXT_UNITS];
} bcx_result;

#ifdef __cplusplus
static_assert(sizeof(bcx_result) == 16388, "bcx_result layout");
static_assert(offsetof(bcx_result, text) == 4, "bcx_result layout");
#endif

/* The end of a reading, on a library thread: error 0 with the codes found
 * (count 0 and no record when there was none), or the reading's failure
 * (BCX_ERROR_IMAGE_DECODE, BCX_ERROR_INVALID_REGION, BCX_ERROR_OUT_OF_MEMORY,
 * BCX_ERROR_WORKER_LOST) with no record. The records are valid during the
 * call only. A reading stopped by BCX_Cleanup does not call back. */
typedef void (*BCX_RECOGNITION_CALLBACK)(int32_t error, int32_t count, const bcx_result* results, void* user);

/* Lifecycle. Startup takes the worker socket's name (a Windows pipe name
 * such as "\\.\pipe\NAME" keeps its last part; the socket lies in the
 * private runtime folder), the caller's log (a UTK_LOG) for the library's
 * lines and the worker's own log file. Cleanup stops a running reading and
 * the worker, and does nothing on an instance that is not started; Delete
 * cleans up first. */
BCX_API void* BCX_Create(void);
BCX_API int32_t BCX_Startup(void* instance, const char16_t* pipeName, void* log, const char16_t* logFile);
BCX_API int32_t BCX_Cleanup(void* instance);
BCX_API int32_t BCX_Delete(void* instance);

/* Starts a reading of the image bytes (JPEG, PNG, BMP or TIFF) within the
 * region, in percent of the image: 0 <= left < right <= 100 and
 * 0 <= top < bottom <= 100. frequency 0 reads once and calls back with
 * what it found; a positive frequency repeats the reading every frequency
 * milliseconds until a code is found (then calls back) or BCX_Cleanup stops
 * it. The bytes are copied; the worker is started here when none runs. */
BCX_API int32_t BCX_Recognition(void* instance, int32_t frequency, double left, double top, double right, double bottom,
                                uint32_t length, const void* data, BCX_RECOGNITION_CALLBACK callback, void* user);

/* Constant English text of a code, null for an unknown code. */
BCX_API const char16_t* BCX_GetErrorStr(int32_t code);

#ifdef __cplusplus
}
#endif

#endif  // VELM_LIBSDK_COMMON_LIBBCX_H
