/*
 * FPAPICtrl: the Aratek fingerprint control, as a control plugin.
 *
 * The control lives in "controls/AD270EF3-E9EF-4928-BA2A-53205B9B5211.so"
 * beside LibTMB (its class id, upper-case, without braces). The host
 * creates it for the interface it wants, calls its methods by dispatch id
 * and receives its events through one callback, on the thread the control
 * reports from. A vendor's own plugin with these exports can replace the
 * one shipped.
 */
#ifndef VELM_OUTSIDE_FPAPICTRL_FPAPICTRL_H
#define VELM_OUTSIDE_FPAPICTRL_FPAPICTRL_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#else
#include <uchar.h>
#endif

#define FPC_API __attribute__((visibility("default")))

#define FPC_CLASS_ID "AD270EF3-E9EF-4928-BA2A-53205B9B5211"
#define FPC_INTERFACE_ID "89C1516C-0EDD-4078-86E3-507D906E7D92"
#define FPC_EVENTS_ID "7BEA5C9C-EC92-4FD7-8DB0-F20780E8499C"

/* Methods, by dispatch id (their order in the interface). */
enum fpc_method {
    FPC_START_GET_FEATURE = 1,  /* () -> out int, negative on failure */
    FPC_STOP_GET_FEATURE = 2,   /* () -> out int */
    FPC_START_GET_TEMPLATE = 3, /* () -> out int */
    FPC_STOP_GET_TEMPLATE = 4,  /* () -> out int */
    FPC_SERIAL_NUMBER = 5,      /* () -> text */
    FPC_DEVICE_CODE = 6,        /* () -> int */
    FPC_PID = 7,                /* () -> int */
    FPC_VID = 8,                /* () -> int */
    FPC_AUTO_SELECT_DEVICE = 9, /* () -> out int, negative when no sensor is attached */
    FPC_AID = 10,               /* () -> text */
    FPC_VERIFY_WITH_HEX_STRING = 11, /* (text, text) -> out int: the score, or a negative code */
    FPC_OPEN = 12,              /* (int 1) -> int, non-zero on failure */
    FPC_CLOSE = 13              /* () -> int */
};

/* Results of VerifyWithHexString besides a score. */
#define FPC_VERIFY_BAD_DATA (-2024)   /* a record is not hexadecimal text of a record */
#define FPC_VERIFY_BAD_LENGTH (-2025) /* a record has the wrong length */

/* Events, by dispatch id. */
enum fpc_event {
    FPC_EVENT_IMAGE = 8,    /* "FingerPrintStateOfHex": text hex image, int digit count, int width,
                               int height, int state (-1: no image) */
    FPC_EVENT_FEATURE = 9,  /* text: the feature record */
    FPC_EVENT_TEMPLATE = 10 /* text: the template record */
};

enum fpc_type {
    FPC_EMPTY = 0,
    FPC_I4 = 1,  /* 32-bit int */
    FPC_TEXT = 2 /* UTF-16 text */
};

typedef struct fpc_value {
    int32_t type;
    int32_t i4;
    /* Arguments and event values: the sender's text, valid during the call.
     * Results: a LibUTK system string the caller frees (UTK_SysFreeString). */
    char16_t* text;
} fpc_value;

/* Codes of FPC_Invoke besides 0: the call itself failed. */
#define FPC_E_MEMBERNOTFOUND ((int32_t)0x80020003)
#define FPC_E_BADPARAMCOUNT ((int32_t)0x8002000E)
#define FPC_E_TYPEMISMATCH ((int32_t)0x80020005)
#define FPC_E_NOINTERFACE ((int32_t)0x80004002)
#define FPC_E_FAIL ((int32_t)0x80004005)

typedef void (*FPC_EVENT)(int32_t dispid, const fpc_value* values, int32_t count, void* user);

/* The control for interface FPC_INTERFACE_ID; null on failure (errno set).
 * Events reach `event` until FPC_DestroyControl returns. */
typedef void* (*FPC_CreateControl_t)(const char* interfaceId, FPC_EVENT event, void* user);
/* Calls method dispid; 0 with *result filled, or an FPC_E_ code. */
typedef int32_t (*FPC_Invoke_t)(void* control, int32_t dispid, const fpc_value* args, int32_t count,
                                fpc_value* result);
typedef void (*FPC_DestroyControl_t)(void* control);

FPC_API void* FPC_CreateControl(const char* interfaceId, FPC_EVENT event, void* user);
FPC_API int32_t FPC_Invoke(void* control, int32_t dispid, const fpc_value* args, int32_t count, fpc_value* result);
FPC_API void FPC_DestroyControl(void* control);

#ifdef __cplusplus
}
#endif

#endif  // VELM_OUTSIDE_FPAPICTRL_FPAPICTRL_H
