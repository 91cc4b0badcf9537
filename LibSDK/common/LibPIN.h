/*
 * LibPIN: the maker's PIN pad library.
 *
 * Drives a serial PIN pad and reports its keys and entries through a
 * callback. This header holds the lifecycle of a PIN pad instance.
 *
 * Every operation returns a 32-bit code, 0 for success (see pin_error); a
 * null instance gives 2. Texts are UTF-16.
 */
#ifndef VELM_LIBSDK_COMMON_LIBPIN_H
#define VELM_LIBSDK_COMMON_LIBPIN_H

#include <stdint.h>

#include "common/LibUTK.h"

#ifdef __cplusplus
extern "C" {
#endif

#define PIN_API __attribute__((visibility("default")))

enum pin_error {
    PIN_OK = 0,
    PIN_ERROR_EXCEPTION = 1, /* unexpected internal failure */
    PIN_ERROR_INVALID_HANDLE = 2,
    PIN_ERROR_INVALID_ARGUMENT = 3,
    PIN_ERROR_NOT_STARTED = 4, /* PIN_Startup has not succeeded */
    PIN_ERROR_OUT_OF_MEMORY = 5,
    PIN_ERROR_THREAD = 6,          /* the key-reading thread could not be started */
    PIN_ERROR_ALREADY_STARTED = 7, /* PIN_Startup on a started instance */
    PIN_ERROR_ALREADY_OPEN = 9,    /* the PIN pad is already open */
    PIN_ERROR_OPEN = 10,           /* the PIN pad could not be opened */
    PIN_ERROR_NOT_OPEN = 11        /* the PIN pad is not open */
};

/* Lifecycle. The log may be null. Startup on a started instance gives 7;
 * Cleanup of an instance that is not started does nothing; Delete cleans
 * up first. */
PIN_API void* PIN_Create(void);
PIN_API int32_t PIN_Startup(void* instance, UTK_LOG log);
PIN_API int32_t PIN_Cleanup(void* instance);
PIN_API int32_t PIN_Delete(void* instance);

/* Constant English text of a code, null for an unknown code. */
PIN_API const char16_t* PIN_GetErrorStr(int32_t code);

#ifdef __cplusplus
}
#endif

#endif  // VELM_LIBSDK_COMMON_LIBPIN_H
