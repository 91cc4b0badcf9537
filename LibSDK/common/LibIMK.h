/*
 * LibIMK: the maker's image library.
 *
 * Decodes JPEG, PNG, BMP and TIFF into device-independent bitmaps (DIBs),
 * writes DIBs as JPEG, PNG, BMP or TIFF with their resolution, makes
 * single-page PDFs from images (a JPEG keeps its bytes), reads EXIF size and
 * resolution, and offers the small pixel operations the camera pages need.
 *
 * Conventions:
 *  - Every operation returns a 32-bit code, 0 for success (see imk_error).
 *    A null or unknown instance gives IMK_ERROR_INVALID_HANDLE.
 *  - Paths are zero-terminated UTF-16.
 *  - A DIB is top row first; every row is padded to 4 bytes:
 *    stride = (width * bytesPerPixel + 3) & ~3.
 *  - Pixel layout arguments: 24, 0 or 3 = 24-bit BGR; 4 = 32-bit BGRA;
 *    6 = 8-bit grey; 1 = bilevel, one bit a pixel (the leftmost pixel in
 *    the high bit of its byte, 0 black, 1 white), taken by the encoders
 *    only. Any other value gives IMK_ERROR_UNSUPPORTED_OUTPUT.
 *  - Resolutions are dots per inch; 0 means "none" (nothing is written to the
 *    file); a ydpi of 0 with a positive xdpi means "same as xdpi".
 *  - JPEG quality is 1..100; 0 picks the default (85).
 *  - Memory handed out (DIBs, encoded bytes) is allocated with UTK_Alloc and
 *    released by the caller with UTK_Free. On failure no memory is handed
 *    out and the output pointers are set to null / 0.
 *  - Decoders refuse images wider or taller than 30000 pixels or larger than
 *    500 megapixels (IMK_ERROR_DECODE_MEMORY); an instance can lower these
 *    bounds with IMK_SetDecodeLimits.
 */
#ifndef VELM_LIBSDK_COMMON_LIBIMK_H
#define VELM_LIBSDK_COMMON_LIBIMK_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#else
#include <uchar.h>
#endif

#define IMK_API __attribute__((visibility("default")))

/* Result codes of LibIMK. */
enum imk_error {
    IMK_OK = 0,
    IMK_ERROR_EXCEPTION = 1,          /* unexpected internal failure */
    IMK_ERROR_INVALID_HANDLE = 2,     /* null or unknown instance */
    IMK_ERROR_INVALID_ARGUMENT = 3,   /* null pointer, bad size, rectangle outside the image... */
    IMK_ERROR_UNSUPPORTED_FORMAT = 5, /* input bytes of an unknown or unsupported image format */
    IMK_ERROR_UNSUPPORTED_OUTPUT = 6, /* unsupported pixel layout or TIFF compression */
    IMK_ERROR_OUT_OF_MEMORY = 9,
    IMK_ERROR_FILE_MISSING = 30,    /* the input file does not exist */
    IMK_ERROR_NOT_JPEG = 40,        /* the data does not start with a JPEG SOI marker */
    IMK_ERROR_JPEG_HEADER = 41,     /* the JPEG header could not be read */
    IMK_ERROR_FILE_UNREADABLE = 47, /* the input file could not be opened or read */
    IMK_ERROR_DECODE_MEMORY = 48,   /* decoding ran out of memory, or the image is over the size bounds */
    IMK_ERROR_PDF_DOCUMENT = 50,    /* the PDF document could not be created */
    IMK_ERROR_PDF_WRITE = 51,       /* the PDF file could not be written */
    IMK_ERROR_PDF_PAGE = 52,        /* the PDF page could not be added */
    IMK_ERROR_PDF_IMAGE = 53,       /* the image could not be placed in the PDF */
    IMK_ERROR_ENCODE = 59,          /* the image could not be encoded */
    IMK_ERROR_DECODE = 60,          /* the image data is corrupt or truncated */
    IMK_ERROR_FILE_WRITE = 72,      /* the output file could not be written */
    IMK_ERROR_PDF_SAVE = 80         /* the PDF document could not be serialised */
};

/* Format codes reported by the decoders. */
enum imk_format {
    IMK_FORMAT_BMP = 0,
    IMK_FORMAT_JPEG = 2,
    IMK_FORMAT_PNG = 13,
    IMK_FORMAT_TIFF = 18,
    IMK_FORMAT_PDF = 30
};

/* Pixel layout codes (24 is also accepted for BGR). */
enum imk_layout {
    IMK_LAYOUT_BILEVEL = 1, /* encoders only: black-and-white pages */
    IMK_LAYOUT_BGR = 3,
    IMK_LAYOUT_BGRA = 4,
    IMK_LAYOUT_GREY = 6
};

/* TIFF compressions accepted by IMK_DIB_To_TIFF. */
enum imk_tiff_compression {
    IMK_TIFF_NONE = 1,
    IMK_TIFF_CCITT_G4 = 4, /* bilevel: the image is thresholded to 1 bit */
    IMK_TIFF_LZW = 5,
    IMK_TIFF_JPEG = 7 /* a bilevel DIB, which JPEG cannot hold in 1 bit, gets CCITT G4 */
};

/* Lifecycle. An instance is usable from IMK_Create to IMK_Delete; Startup
 * and Cleanup are accepted at any time in between (the codecs need no
 * process-wide set-up on Linux). Calls on one instance may come from several
 * threads at once. */
IMK_API void* IMK_Create(void);
IMK_API int32_t IMK_Startup(void* instance);
IMK_API int32_t IMK_Cleanup(void* instance);
IMK_API int32_t IMK_Delete(void* instance);
/* Constant English text of a LibIMK code, null for an unknown code. */
IMK_API const char16_t* IMK_GetErrorStr(int32_t code);
/* Lowers the decoders' bounds for this instance: at most maxSide pixels a
 * side (1..30000) and maxMegapixels million pixels (1..500). */
IMK_API int32_t IMK_SetDecodeLimits(void* instance, int32_t maxSide, int32_t maxMegapixels);

/* Decoding. IMK_JPEG_To_DIB gives the requested layout. The STREAM and IMAGE
 * forms take JPEG, PNG, BMP (8, 24, 32-bit) or TIFF and give a 24-bit BGR
 * DIB; transparency is laid over white. format, bits (the source's bits per
 * pixel) and xdpi (0 when the file has none) may be null. */
IMK_API int32_t IMK_JPEG_To_DIB(void* instance, const void* data, uint32_t length, int32_t layout, int32_t* width,
                                int32_t* height, void** dib);
/* The same, reduced while decoding (by 1/2, 1/4 or 1/8, whichever is the
 * smallest that is still at least minWidth x minHeight): for previews, where
 * the full size is never needed. */
IMK_API int32_t IMK_JPEG_To_DIB_Scaled(void* instance, const void* data, uint32_t length, int32_t layout,
                                       int32_t minWidth, int32_t minHeight, int32_t* width, int32_t* height,
                                       void** dib);
/* The pixel size a JPEG decodes to at full size, from its frame header
 * (whatever its EXIF data claims). */
IMK_API int32_t IMK_JPEG_Size(void* instance, const void* data, uint32_t length, int32_t* width, int32_t* height);
IMK_API int32_t IMK_STREAM_To_DIB(void* instance, const void* data, uint32_t length, int32_t* format, int32_t* width,
                                  int32_t* height, int32_t* bits, int32_t* xdpi, void** dib);
IMK_API int32_t IMK_IMAGE_To_DIB(void* instance, const char16_t* path, int32_t* format, int32_t* width, int32_t* height,
                                 int32_t* bits, int32_t* xdpi, void** dib);

/* Encoding. JPEG drops the alpha of a BGRA DIB and keeps grey as grey; a
 * bilevel DIB becomes 8-bit grey of the two levels 0 and 255. BMP is 24-bit,
 * or 1-bit (black and white palette) for a bilevel DIB; PNG keeps alpha
 * (RGBA), grey and bilevel (grey of bit depth 1). */
IMK_API int32_t IMK_DIB_To_JPEG(void* instance, int32_t layout, int32_t width, int32_t height, const void* dib,
                                int32_t quality, int32_t xdpi, int32_t ydpi, void** data, uint32_t* length);
IMK_API int32_t IMK_DIB_To_JPEG_EX(void* instance, int32_t layout, int32_t width, int32_t height, const void* dib,
                                   const char16_t* path, int32_t quality, int32_t xdpi, int32_t ydpi);
IMK_API int32_t IMK_DIB_To_BMP(void* instance, int32_t layout, int32_t width, int32_t height, const void* dib,
                               const char16_t* path, int32_t xdpi, int32_t ydpi);
IMK_API int32_t IMK_DIB_To_PNG(void* instance, int32_t layout, int32_t width, int32_t height, const void* dib,
                               const char16_t* path, int32_t xdpi, int32_t ydpi);
/* compression: see imk_tiff_compression; others give IMK_ERROR_UNSUPPORTED_OUTPUT.
 * A bilevel DIB is written 1 bit a pixel (black is zero, except with CCITT
 * G4, where it is one as fax readers expect). */
IMK_API int32_t IMK_DIB_To_TIFF(void* instance, int32_t layout, int32_t width, int32_t height, const void* dib,
                                const char16_t* path, int32_t compression, int32_t xdpi, int32_t ydpi);

/* PDF: one page the size of the image at its resolution (200 DPI when it has
 * none). A JPEG is embedded with its bytes unchanged; any other image (first
 * page of a TIFF) is laid over white and re-encoded as JPEG at quality. */
IMK_API int32_t IMK_IMAGE_To_PDF(void* instance, const char16_t* imagePath, int32_t quality, const char16_t* pdfPath);
IMK_API int32_t IMK_JPEG_To_PDF(void* instance, const void* data, uint32_t length, const char16_t* pdfPath);

/* Size and resolution of a JPEG: pixel size from EXIF PixelXDimension /
 * PixelYDimension when present, else from the frame header; resolution from
 * EXIF XResolution / YResolution with ResolutionUnit, else from the JFIF
 * density, else 0. Any output may be null. */
IMK_API int32_t IMK_JPEG_EXIF(void* instance, const void* data, uint32_t length, int32_t* width, int32_t* height,
                              int32_t* xdpi, int32_t* ydpi);
IMK_API int32_t IMK_IMAGE_EXIF(void* instance, const char16_t* path, int32_t* width, int32_t* height, int32_t* xdpi,
                               int32_t* ydpi);

/* Pixel operations; each result is a new DIB.
 * IMK_RGB_SCALE: 24-bit; filter 1 = area average when shrinking, bilinear
 * when enlarging; filter 0 = nearest pixel. */
IMK_API int32_t IMK_RGB_SCALE(void* instance, int32_t width, int32_t height, const void* dib, int32_t newWidth,
                              int32_t newHeight, void** out, int32_t filter);
/* The rectangle must lie inside the image. */
IMK_API int32_t IMK_DIB_CLIP(void* instance, int32_t layout, int32_t width, int32_t height, const void* dib, int32_t x,
                             int32_t y, int32_t clipWidth, int32_t clipHeight, void** out);
/* 8-bit grey (rows padded to 4) to 24-bit BGR. */
IMK_API int32_t IMK_GRAY_To_RGB(void* instance, int32_t width, int32_t height, const void* gray, void** out);
/* 24-bit BGR to 32-bit BGRA: pixels whose channels are all >= threshold
 * (1..255, 0 = 230) become fully transparent; pixels up to 32 levels darker
 * fade in over that soft edge, their colour taken back from the white they
 * were mixed with, so anti-aliased text stays clean on any background. */
IMK_API int32_t IMK_Background_White_To_Transparent(void* instance, int32_t width, int32_t height, int32_t threshold,
                                                    const void* dib, void** out);

#ifdef __cplusplus
}
#endif

#endif  // VELM_LIBSDK_COMMON_LIBIMK_H
