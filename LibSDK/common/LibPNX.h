/*
 * LibPNX: the sign-pen library.
 *
 * Drives a sign pad through the host program VelmInkpad, which it starts in
 * the user's desktop session and talks to over a local WebSocket. This
 * header holds the exports and the library's error codes, which are also
 * the vocabulary of the host's replies.
 *
 * Calling order: PNX_Create, PNX_Startup, PNX_OpenDevice, any number of
 * requests (clear, image, save, pen), PNX_CloseDevice, PNX_Cleanup,
 * PNX_Delete. Requests on one handle come one at a time; each blocks until
 * the host answers or its time-out (4000 ms, 2000 ms for the close) ends it
 * with 1.
 *
 * Every export returns a pnx_error code, 0 for success; a null handle gives
 * 2. Texts are UTF-16.
 */
#ifndef VELM_LIBSDK_COMMON_LIBPNX_H
#define VELM_LIBSDK_COMMON_LIBPNX_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#else
#include <uchar.h>
#endif

#define PNX_API __attribute__((visibility("default")))

enum pnx_error {
    PNX_OK = 0,
    PNX_ERROR_EXCEPTION = 1, /* also every time-out */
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

/* State callback: state 0 when the signature was confirmed on the pad, 1
 * when it was cleared. Runs on the link's thread. */
typedef void (*PNX_STATE_CALLBACK)(int32_t state, void* user);

/* Lifecycle. PNX_Startup: model 1..6 (else 3), the caller's log (a UTK_LOG)
 * and the folder where the host writes "VelmInkpad.log". PNX_Cleanup of a
 * handle that is not started gives 6. PNX_Delete frees the handle. */
PNX_API void* PNX_Create(void);
PNX_API int32_t PNX_Startup(void* handle, int32_t model, void* log, const char16_t* logFolder);
PNX_API int32_t PNX_Cleanup(void* handle);
PNX_API int32_t PNX_Delete(void* handle);

/* Starts the host, which opens the pad and shows the signing window. */
PNX_API int32_t PNX_OpenDevice(void* handle, PNX_STATE_CALLBACK callback, void* user);
PNX_API int32_t PNX_CloseDevice(void* handle);
PNX_API int32_t PNX_Clear(void* handle);
/* The signature as Base64 JPEG text; free it with UTK_Free. */
PNX_API int32_t PNX_GetJpgBase64(void* handle, char** base64);
/* Saves the signature; the extension (jpg, bmp, png) chooses the format. */
PNX_API int32_t PNX_SaveImageFile(void* handle, const char16_t* path);
/* mode 0 or 1, weight 1..5, colour components 0..255. */
PNX_API int32_t PNX_SetPenOption(void* handle, int32_t mode, int32_t weight, int32_t red, int32_t green, int32_t blue);

/* Constant English text of a pnx_error code, null for any other code. */
PNX_API const char16_t* PNX_GetErrorStr(int32_t code);

#ifdef __cplusplus
}
#endif

#endif  // VELM_LIBSDK_COMMON_LIBPNX_H
