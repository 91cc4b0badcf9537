/*
 * LibREC: the maker's recording library.
 *
 * Encodes camera frames (H.264) and microphone samples (AAC) into an MP4
 * file. This header holds the lifecycle of a recorder instance.
 *
 * Every operation returns a 32-bit code, 0 for success (see rec_error); a
 * null instance gives 2. Texts are UTF-16.
 */
#ifndef VELM_LIBSDK_COMMON_LIBREC_H
#define VELM_LIBSDK_COMMON_LIBREC_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#else
#include <uchar.h>
#endif

#define REC_API __attribute__((visibility("default")))

enum rec_error {
    REC_OK = 0,
    REC_ERROR_EXCEPTION = 1, /* unexpected internal failure */
    REC_ERROR_INVALID_HANDLE = 2,
    REC_ERROR_INVALID_ARGUMENT = 3,
    REC_ERROR_NOT_STARTED = 4,        /* no recording runs on this instance */
    REC_ERROR_ALREADY_STARTED = 5,    /* a recording already runs on this instance */
    REC_ERROR_UNSUPPORTED_FORMAT = 6, /* video or audio parameters the encoders do not take */
    REC_ERROR_OUT_OF_MEMORY = 8,
    REC_ERROR_FILE_CREATE = 21, /* the recording file could not be created */
    REC_ERROR_NO_ENCODER = 22   /* no encoder for the requested format */
};

/* Lifecycle. Cleanup ends a running recording (the file is finished) and
 * does nothing when none runs; Delete cleans up first. */
REC_API void* REC_Create(void);
REC_API int32_t REC_Cleanup(void* instance);
REC_API int32_t REC_Delete(void* instance);

/* Constant English text of a code, null for an unknown code. */
REC_API const char16_t* REC_GetErrorStr(int32_t code);

#ifdef __cplusplus
}
#endif

#endif  // VELM_LIBSDK_COMMON_LIBREC_H
