/*
 * LibPNX: the sign-pen library.
 *
 * Drives a sign pad through the host program VelmInkpad, which it starts in
 * the user's desktop session and talks to over a local WebSocket. This
 * header holds the instance lifecycle and the library's error codes, which
 * are also the vocabulary of the host's replies.
 *
 * Every export returns a pnx_error code, 0 for success; a null handle gives
 * 2. Texts are UTF-16.
 */
#ifndef VELM_LIBPNX_H
#define VELM_LIBPNX_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#else
#include <uchar.h>
#endif

#define PNX_API __attribute__((visibility("default")))

enum pnx_error {
    PNX_OK = 0,
    PNX_ERROR_EXCEPTION = 1,          /* also every time-out */
    PNX_ERROR_INVALID_HANDLE = 2,
    PNX_ERROR_DEVICE_MODEL = 3,
    PNX_ERROR_NULL_POINTER = 4,
    PNX_ERROR_OUT_OF_MEMORY = 5,
    PNX_ERROR_NOT_STARTED = 6,
    PNX_ERROR_ALREADY_STARTED = 7,
    PNX_ERROR_CREATE_EVENT = 8,
    PNX_ERROR_CREATE_HOST = 9,
    PNX_ERROR_OPEN_DEVICE = 10,
    PNX_ERROR_NOT_OPEN = 11,
    PNX_ERROR_ALREADY_OPEN = 12,
    PNX_ERROR_PEN_MODE = 13,
    PNX_ERROR_PEN_WEIGHT = 14,
    PNX_ERROR_PEN_COLOR = 15,
    PNX_ERROR_SETTING = 16,
    PNX_ERROR_IMAGE_FORMAT = 17,
    PNX_ERROR_SAVE_PATH = 18,
    PNX_ERROR_NO_SIGN_DATA = 19
};

/* Lifecycle. PNX_Cleanup of a handle that is not started gives 6. PNX_Delete
 * frees the handle. */
PNX_API void *PNX_Create(void);
PNX_API int32_t PNX_Cleanup(void *handle);
PNX_API int32_t PNX_Delete(void *handle);

/* Constant English text of a pnx_error code, null for any other code. */
PNX_API const char16_t *PNX_GetErrorStr(int32_t code);

#ifdef __cplusplus
}
#endif

#endif /* VELM_LIBPNX_H */
