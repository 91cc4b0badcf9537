/*
 * LibKAD: the ID-card reading library.
 *
 * Reads resident ID cards, residence permits and social-security cards
 * through the reader drivers beside it, one read after the other on a
 * worker thread of its own, and composes printable card images. This
 * header holds the instance lifecycle and the library's error codes.
 *
 * Every export but KAD_Create and KAD_GetErrorStr returns a kad_error code,
 * 0 for success; a null instance gives 2. Texts are UTF-16.
 */
#ifndef VELM_LIBKAD_H
#define VELM_LIBKAD_H

#include <stdint.h>

#include "common/LibUTK.h"

#ifdef __cplusplus
extern "C" {
#endif

#define KAD_API __attribute__((visibility("default")))

enum kad_error {
    KAD_OK = 0,
    KAD_ERROR_EXCEPTION = 1,
    KAD_ERROR_INVALID_HANDLE = 2,
    KAD_ERROR_NULL_POINTER = 3,
    KAD_ERROR_OUT_OF_MEMORY = 4,
    KAD_ERROR_CARD_TYPE = 6,
    KAD_ERROR_LOAD_DRIVER = 7,
    KAD_ERROR_DRIVER_FUNCTION = 8,
    KAD_ERROR_CREATE_QUEUE = 9,
    KAD_ERROR_CREATE_THREAD = 10,
    KAD_ERROR_POST_REQUEST = 11,
    KAD_ERROR_OPEN_READER = 12,
    KAD_ERROR_CARD_NOT_FOUND = 13,
    KAD_ERROR_READ_CARD = 14,
    KAD_ERROR_CARD_MISMATCH = 15,
    KAD_ERROR_READER_MODEL = 16,
    KAD_ERROR_PSAM_NOT_FOUND = 17,
    KAD_ERROR_PSAM_KEY_LEVEL = 18,
    KAD_ERROR_PSAM_ALGORITHM = 19,
    KAD_ERROR_PSAM_NO_KEY = 20,
    KAD_ERROR_FIND_RESOURCE = 21,
    KAD_ERROR_LOAD_RESOURCE = 22,
    KAD_ERROR_GDI = 23,
    KAD_ERROR_IMAGE_FORMAT = 24,
    KAD_ERROR_SAVE_IMAGE = 25
};

/* Lifecycle. A new instance is stopped. KAD_Startup starts the worker; on a
 * running instance it gives 10, since a second worker cannot be started.
 * KAD_Cleanup stops the worker and waits for it; on a stopped instance it
 * does nothing. It must not be called from a read callback, which runs on
 * the worker. KAD_Startup may follow KAD_Cleanup. KAD_Delete cleans up a
 * running instance before it frees it. */
KAD_API void *KAD_Create(void);
KAD_API int32_t KAD_Startup(void *instance, UTK_LOG log);
KAD_API int32_t KAD_Cleanup(void *instance);
KAD_API int32_t KAD_Delete(void *instance);

/* Constant English text of a kad_error code, null for any other code. */
KAD_API const char16_t *KAD_GetErrorStr(int32_t code);

#ifdef __cplusplus
}
#endif

#endif /* VELM_LIBKAD_H */
