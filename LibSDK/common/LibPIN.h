/*
 * LibPIN: the maker's PIN pad library.
 *
 * Drives a serial PIN pad and reports its keys and entries through a
 * callback. The pad's line, its frames and where the pad is found are
 * described in LibSDK/LibPIN/README.md.
 *
 * Calling order: PIN_Create, PIN_Startup, then any number of
 * PIN_OpenDevice / PIN_CloseDevice pairs (one entry each), PIN_Cleanup,
 * PIN_Delete.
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

/* The mask of PIN_OpenDevice: what the entry accepts and shows.
 *   bits 0-7    the most digits the entry takes, 4 to 12 (0: 6; a smaller
 *               number counts as 4, a larger one as 12)
 *   bit 8       the function keys F1 to F4 are reported
 *   bit 9       the pad's display shows nothing for a digit (else a '*')
 *   bits 16-23  seconds without a key before the pad gives up the entry,
 *               5 to 255 (0: 30; a smaller number counts as 5)
 * Other bits are ignored. */
#define PIN_MASK_DIGITS 0x000000FFu
#define PIN_MASK_FUNCTION_KEYS 0x00000100u
#define PIN_MASK_NO_ECHO 0x00000200u
#define PIN_MASK_TIMEOUT 0x00FF0000u
#define PIN_MASK_TIMEOUT_SHIFT 16

/* The flag of the key callback: 0 for a key or a finished entry, else how
 * the entry ended without one. */
enum pin_flag {
    PIN_FLAG_KEY = 0,
    PIN_FLAG_CANCEL = 1,    /* the customer pressed Cancel; text "cancel" */
    PIN_FLAG_TIMEOUT = 2,   /* no key within the time-out; text "timeout" */
    PIN_FLAG_UNPLUGGED = 3  /* the pad's line went away; text "unplugged" */
};

/* Key callback: runs on the library's key-reading thread; it must not call
 * PIN_CloseDevice. The texts (flag 0) never carry a digit:
 *   "*"        a digit was typed
 *   "back"     the last digit was erased
 *   "clear"    every digit was erased
 *   "F1".."F4" a function key (only with PIN_MASK_FUNCTION_KEYS)
 *   "enter:N"  the entry is complete with N digits; the PIN stays in the pad
 * After "enter:N" or a non-zero flag the entry is over: no further call
 * comes until the pad is closed and opened again. */
typedef void (*PIN_KEY_CALLBACK)(int32_t flag, const char16_t* text, void* user);

/* Lifecycle. The log may be null. Startup on a started instance gives 7;
 * Cleanup of an instance that is not started does nothing; Delete cleans
 * up first. */
PIN_API void* PIN_Create(void);
PIN_API int32_t PIN_Startup(void* instance, UTK_LOG log);
PIN_API int32_t PIN_Cleanup(void* instance);
PIN_API int32_t PIN_Delete(void* instance);

/* Opens the pad, starts an entry with the mask and starts reading keys.
 * 4 before PIN_Startup, 3 without a callback, 9 when the pad is open
 * already, 10 when it cannot be opened or does not take the entry (the log
 * says which device was tried and why), 6 when the thread cannot start. */
PIN_API int32_t PIN_OpenDevice(void* instance, uint32_t mask, PIN_KEY_CALLBACK callback, void* user);
/* Cancels an entry still running, ends the key-reading thread and closes
 * the pad; no callback runs once it returns. 11 when the pad is not open. */
PIN_API int32_t PIN_CloseDevice(void* instance);

/* Constant English text of a code, null for an unknown code. */
PIN_API const char16_t* PIN_GetErrorStr(int32_t code);

#ifdef __cplusplus
}
#endif

#endif  // VELM_LIBSDK_COMMON_LIBPIN_H
