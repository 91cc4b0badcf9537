/*
 * LibGFX: the maker's text-drawing library.
 *
 * Keeps the watermark text lists that captures and recordings draw, and
 * renders text onto bitmaps (FreeType, HarfBuzz, fontconfig). This header
 * holds the lifecycle of a text list.
 *
 * Every operation returns a 32-bit code, 0 for success (see gfx_error); a
 * null list gives 2. Texts are UTF-16.
 */
#ifndef VELM_LIBGFX_H
#define VELM_LIBGFX_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#else
#include <uchar.h>
#endif

#define GFX_API __attribute__((visibility("default")))

/* The service passes codes it does not map itself straight on to the page,
 * so out of memory is 3 here, the page's own out-of-memory code. */
enum gfx_error {
    GFX_OK = 0,
    GFX_ERROR_EXCEPTION = 1,           /* unexpected internal failure */
    GFX_ERROR_INVALID_HANDLE = 2,
    GFX_ERROR_OUT_OF_MEMORY = 3,
    GFX_ERROR_NOT_STARTED = 4,         /* the renderer has not been started */
    GFX_ERROR_INVALID_ARGUMENT = 5,    /* position, size, format, angle or colour out of range */
    GFX_ERROR_EMPTY_TEXT = 6,          /* a watermark without text */
    GFX_ERROR_LIST_FULL = 7,           /* the text list holds all the items it can */
    GFX_ERROR_ALREADY_STARTED = 8      /* the renderer was started twice */
};

/* A watermark text list: empty when created; Delete frees it with its items. */
GFX_API void *GFX_Text_Create(void);
GFX_API int32_t GFX_Text_Delete(void *list);

/* Constant English text of a code, null for an unknown code. */
GFX_API const char16_t *GFX_GetErrorStr(int32_t code);

#ifdef __cplusplus
}
#endif

#endif /* VELM_LIBGFX_H */
