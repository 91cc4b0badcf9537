/*
 * The entry of a sign-pad control plugin.
 *
 * The sign-pad host loads one shared object per control class id from its
 * "controls" folder ("<class id>.so", upper-case, without braces) and calls
 * the control's methods by dispatch id, with the arguments and results the
 * pad vendors' controls define. A vendor's own plugin with these exports can
 * replace the one shipped.
 */
#ifndef VELM_LIBSDK_COMMON_INKCONTROL_H
#define VELM_LIBSDK_COMMON_INKCONTROL_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#else
#include <uchar.h>
#endif

#define INK_API __attribute__((visibility("default")))

/* Value types of arguments and results. */
enum ink_type {
    INK_EMPTY = 0, /* no value (a method that returns nothing) */
    INK_I4 = 1,    /* 32-bit int */
    INK_UI4 = 2,   /* 32-bit unsigned int */
    INK_TEXT = 3   /* UTF-16 string (a VARIANT holding a string, or a BSTR) */
};

typedef struct ink_value {
    int32_t type;
    int32_t i4;
    uint32_t ui4;
    /* Arguments: the caller's text. Results: a LibUTK system string the
     * caller frees with UTK_SysFreeString. */
    char16_t* text;
} ink_value;

/* Codes of INK_Invoke besides 0: the call itself failed. */
#define INK_E_MEMBERNOTFOUND ((int32_t)0x80020003)
#define INK_E_BADPARAMCOUNT ((int32_t)0x8002000E)
#define INK_E_TYPEMISMATCH ((int32_t)0x80020005)
#define INK_E_FAIL ((int32_t)0x80004005)

/* Window messages a control sends to its host dialog. */
#define INK_MESSAGE_CONFIRM 0x7FFE
#define INK_MESSAGE_CLEAR 0x7FFD

typedef void (*INK_EVENT)(int32_t message, void* user);

/* parent: the host's GtkFixed; the control places its widget at x, y with
 * the size given, hidden until INK_ShowControl. Null on failure (errno set). */
typedef void* (*INK_CreateControl_t)(const char* classId, void* parent, int32_t x, int32_t y, int32_t width,
                                     int32_t height, INK_EVENT event, void* user);
/* Calls method dispid; 0 with *result filled, or an INK_E_ code. */
typedef int32_t (*INK_Invoke_t)(void* control, int32_t dispid, const ink_value* args, int32_t count, ink_value* result);
typedef void (*INK_ShowControl_t)(void* control, int32_t show);
typedef void (*INK_DestroyControl_t)(void* control);

#ifdef __cplusplus
}
#endif

#endif  // VELM_LIBSDK_COMMON_INKCONTROL_H
