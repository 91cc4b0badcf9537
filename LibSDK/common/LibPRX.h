/*
 * LibPRX: the maker's image-processing library.
 *
 * Turns camera frames into the documents the page asked for (edges and
 * corners, perspective crop, deskew, colour modes, barcodes) on its own
 * threads, and clips several objects out of one image through a separate
 * multi-object instance. This header holds the lifecycle of both instances.
 *
 * Every operation returns a 32-bit code, 0 for success (see prx_error); a
 * null instance gives 2. Texts are UTF-16.
 */
#ifndef VELM_LIBPRX_H
#define VELM_LIBPRX_H

#include <stdint.h>

#include "common/LibUTK.h"

#ifdef __cplusplus
extern "C" {
#endif

#define PRX_API __attribute__((visibility("default")))

enum prx_error {
    PRX_OK = 0,
    PRX_ERROR_EXCEPTION = 1,        /* unexpected internal failure */
    PRX_ERROR_INVALID_HANDLE = 2,
    PRX_ERROR_INVALID_ARGUMENT = 3,
    PRX_ERROR_NOT_STARTED = 4,      /* PRX_Startup has not succeeded */
    PRX_ERROR_OUT_OF_MEMORY = 5,
    PRX_ERROR_ALREADY_STARTED = 6,  /* PRX_Startup on a started instance */
    PRX_ERROR_PROCESSING = 16,      /* the image could not be processed */
    PRX_ERROR_ENCODE = 17,          /* the result could not be encoded */
    PRX_ERROR_FILE_WRITE = 18       /* the result file could not be written */
};

/* Lifecycle of the processing instance. The log folder (UTF-16, not null)
 * is where the library keeps files of its own; the log may be null. Startup
 * on a started instance gives 6; Cleanup of an instance that is not started
 * does nothing; Delete cleans up first. */
PRX_API void *PRX_Create(void);
PRX_API int32_t PRX_Startup(void *instance, UTK_LOG log, const char16_t *logFolder);
PRX_API int32_t PRX_Cleanup(void *instance);
PRX_API int32_t PRX_Delete(void *instance);

/* The multi-object instance needs no start. */
PRX_API void *PRX_MO_Create(void);
PRX_API int32_t PRX_MO_Delete(void *instance);

/* Constant English text of a code, null for an unknown code. */
PRX_API const char16_t *PRX_GetErrorStr(int32_t code);

#ifdef __cplusplus
}
#endif

#endif /* VELM_LIBPRX_H */
