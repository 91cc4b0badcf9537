/*
 * LibGFX: the maker's text-drawing library.
 *
 * Keeps the watermark text lists that captures and recordings draw, and
 * renders text onto bitmaps (FreeType, HarfBuzz, fontconfig): watermarks and
 * the text items of the ID card pictures (the GDI_ renderer).
 *
 * Every operation returns a 32-bit code, 0 for success (see gfx_error); a
 * null list or renderer gives 2. Texts are UTF-16. Bitmaps are 24-bit BGR,
 * top row first, rows padded to 4 bytes: stride = (width * 3 + 3) & ~3.
 *
 * Fonts are found through fontconfig. When the environment variable
 * VELM_GFX_FONT_DIR names a folder, only the fonts in that folder are used
 * (for deployments that ship their own fonts). The Windows face names the
 * card layout uses map to installed faces: "方正黑体简体" (and any Chinese
 * face name the card layout may give) to "WenQuanYi Zen Hei", "OCR-B 10 BT"
 * to "OCR B". A face that cannot be found is an error (9), never a blank.
 */
#ifndef VELM_LIBSDK_COMMON_LIBGFX_H
#define VELM_LIBSDK_COMMON_LIBGFX_H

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
    GFX_ERROR_EXCEPTION = 1, /* unexpected internal failure */
    GFX_ERROR_INVALID_HANDLE = 2,
    GFX_ERROR_OUT_OF_MEMORY = 3,
    GFX_ERROR_NOT_STARTED = 4,      /* the renderer has not been started */
    GFX_ERROR_INVALID_ARGUMENT = 5, /* position, size, format, angle or colour out of range */
    GFX_ERROR_EMPTY_TEXT = 6,       /* a watermark without text */
    GFX_ERROR_LIST_FULL = 7,        /* the text list holds all the items it can */
    GFX_ERROR_ALREADY_STARTED = 8,  /* the renderer was started twice */
    GFX_ERROR_FONT_MISSING = 9,     /* a face the text needs is not installed */
    GFX_ERROR_PHOTO_UNREADABLE = 10 /* the photo file could not be read as an image */
};

/* ---- Watermark text lists ------------------------------------------------ */

/* Items a list holds; one more gives GFX_ERROR_LIST_FULL. */
#define GFX_TEXT_LIST_CAPACITY 16

/* Where an item is drawn (pos). The corners keep a margin of 1/50 of the
 * image's smaller side; the angle turns the text about its anchor corner. */
enum gfx_text_position {
    GFX_POS_TOP_LEFT = 0,
    GFX_POS_TOP_RIGHT = 1,
    GFX_POS_BOTTOM_LEFT = 2,
    GFX_POS_BOTTOM_RIGHT = 3,
    GFX_POS_CENTER = 4, /* turned about the image centre */
    GFX_POS_TILED = 5   /* repeated over the whole image, each copy turned */
};

/* size: height of the text line in thousandths of the image height, 1..500
 * (so 30 is 3 % of the height: 32 pixels on a 1080-line frame). The drawn
 * line is never smaller than 8 pixels. */
#define GFX_TEXT_SIZE_MIN 1
#define GFX_TEXT_SIZE_MAX 500

/* ts: 0 = the text alone, 1 = the text, a space and a local time stamp (the
 * stamp alone when the text is empty). The stamp is taken when the item is
 * added and again by GFX_Text_UpdateTimestamp, so every copy of a capture
 * shows the moment the capture was asked for. format picks its form (only
 * checked when ts is 1): */
enum gfx_timestamp_format {
    GFX_TS_DATE_TIME = 0,        /* 2026-03-04 05:06:07 */
    GFX_TS_DATE = 1,             /* 2026-03-04 */
    GFX_TS_SLASH_DATE_TIME = 2,  /* 2026/03/04 05:06:07 */
    GFX_TS_SLASH_DATE = 3,       /* 2026/03/04 */
    GFX_TS_TIME = 4,             /* 05:06:07 */
    GFX_TS_CHINESE_DATE_TIME = 5 /* 2026年03月04日 05:06:07 */
};

/* angle: degrees counter-clockwise, -360..360. red, green, blue, alpha:
 * 0..255; alpha 255 is opaque. Anything out of range gives 5. */

/* A watermark text list: empty when created; Delete frees it with its items.
 * Calls on one list may come from several threads. */
GFX_API void* GFX_Text_Create(void);
GFX_API int32_t GFX_Text_Delete(void* list);
/* Empty (or null) text with ts 0 gives GFX_ERROR_EMPTY_TEXT. */
GFX_API int32_t GFX_Text_Add(void* list, int32_t pos, int32_t size, const char16_t* text, int32_t ts, int32_t format,
                             int32_t angle, int32_t red, int32_t green, int32_t blue, int32_t alpha);
GFX_API int32_t GFX_Text_Clear(void* list);
/* Takes a new time stamp for every item that shows one. */
GFX_API int32_t GFX_Text_UpdateTimestamp(void* list);
/* Number of items in the list (null count gives 5). */
GFX_API int32_t GFX_Text_Count(void* list, int32_t* count);
/* A new list holding the same items with the same time stamps: the snapshot
 * a capture job keeps while the page goes on changing the camera's list.
 * Null for a null list or when memory runs out; freed with GFX_Text_Delete. */
GFX_API void* GFX_Text_Clone(void* list);
/* Draws every item of the list, in the order added, onto a 24-bit DIB. */
GFX_API int32_t GFX_Text_Draw(void* list, int32_t width, int32_t height, void* dib);

/* ---- The card renderer --------------------------------------------------- */

/* The font description of a text item, laid out as the Windows LOGFONTW the
 * card layout was written for (92 bytes). LibGFX reads lfHeight (> 0: line
 * height in pixels; < 0: character height), lfWeight (>= 600 is drawn bold),
 * lfEscapement (tenths of a degree, counter-clockwise) and lfFaceName. */
typedef struct gfx_logfont {
    int32_t lfHeight;
    int32_t lfWidth;
    int32_t lfEscapement;
    int32_t lfOrientation;
    int32_t lfWeight;
    uint8_t lfItalic;
    uint8_t lfUnderline;
    uint8_t lfStrikeOut;
    uint8_t lfCharSet;
    uint8_t lfOutPrecision;
    uint8_t lfClipPrecision;
    uint8_t lfQuality;
    uint8_t lfPitchAndFamily;
    char16_t lfFaceName[32];
} gfx_logfont;

#define GFX_ITEM_TEXT_UNITS 128

/* One text item of GDI_RenderEx: 420 bytes, little-endian. The text is drawn
 * with its top-left corner at (left, top). When right and bottom are not 0
 * the text wraps inside that box (at any character for Chinese, after a space
 * or hyphen for Latin when one is on the line) and lines beyond the bottom are
 * not drawn. */
typedef struct gfx_text_item {
    int32_t flags; /* 0 */
    int32_t left;
    int32_t top;
    int32_t right;        /* 0 for a single line */
    int32_t bottom;       /* 0 for a single line */
    uint8_t reserved1[8]; /* 0 */
    gfx_logfont font;
    char16_t text[GFX_ITEM_TEXT_UNITS]; /* zero-terminated */
    uint32_t color;                     /* 0x00BBGGRR, 0 = black */
    uint8_t reserved2[36];              /* 0 */
    int32_t alpha;                      /* 255 = opaque; 0..255 */
} gfx_text_item;

typedef struct gfx_rect {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
} gfx_rect;

/* A renderer: Create, Startup (finds the faces: 9 when one is missing, 8 when
 * already started), any number of RenderEx, Cleanup, Delete. flags must be 0.
 * RenderEx draws onto the 24-bit picture in place: the items, then, when both
 * a box and a path are given, the picture in that file (BMP, JPEG, PNG, TIFF;
 * UTF-8 path) scaled into the box keeping its proportions and centred. A
 * photo that cannot be read leaves the box untouched and gives 10; the items
 * are drawn all the same. */
GFX_API void* GDI_Create(void);
GFX_API int32_t GDI_Startup(void* renderer, int32_t width, int32_t height, int32_t flags);
GFX_API int32_t GDI_RenderEx(void* renderer, int32_t width, int32_t height, void* pixels, int32_t count,
                             const gfx_text_item* items, const gfx_rect* photoBox, const char* photoPath);
GFX_API int32_t GDI_Cleanup(void* renderer);
GFX_API int32_t GDI_Delete(void* renderer);

/* Constant English text of a code, null for an unknown code. */
GFX_API const char16_t* GFX_GetErrorStr(int32_t code);

#ifdef __cplusplus
}
#endif

#endif  // VELM_LIBSDK_COMMON_LIBGFX_H
