/*
 * LibPRX: the maker's image-processing library.
 *
 * Turns camera frames into the documents the page asked for (edges and
 * corners, perspective crop, deskew, colour modes, barcodes) on its own
 * threads, and clips several objects out of one image through a separate
 * multi-object instance. This header holds the lifecycle of both instances,
 * the capture job record and PRX_Process, and the preview hooks.
 *
 * Every operation returns a 32-bit code, 0 for success (see prx_error); a
 * null instance gives 2. Texts are UTF-16.
 */
#ifndef VELM_LIBSDK_COMMON_LIBPRX_H
#define VELM_LIBSDK_COMMON_LIBPRX_H

#include <stdint.h>
#include <stddef.h>
#include <string.h>

#include "common/LibUTK.h"

#ifdef __cplusplus
extern "C" {
#endif

#define PRX_API __attribute__((visibility("default")))

enum prx_error {
    PRX_OK = 0,
    PRX_ERROR_EXCEPTION = 1, /* unexpected internal failure */
    PRX_ERROR_INVALID_HANDLE = 2,
    PRX_ERROR_INVALID_ARGUMENT = 3,
    PRX_ERROR_NOT_STARTED = 4, /* PRX_Startup has not succeeded */
    PRX_ERROR_OUT_OF_MEMORY = 5,
    PRX_ERROR_ALREADY_STARTED = 6, /* PRX_Startup on a started instance */
    PRX_ERROR_PROCESSING = 16,     /* the image could not be processed */
    PRX_ERROR_ENCODE = 17,         /* the result could not be encoded */
    PRX_ERROR_FILE_WRITE = 18,     /* the result file could not be written */
    PRX_ERROR_NOT_FOUND = 19,      /* no document lies in the image */
    PRX_ERROR_CANCELLED = 20       /* the job was dropped by PRX_Cleanup */
};

/* Lifecycle of the processing instance. The log folder (UTF-16, not null)
 * is where the library keeps files of its own; the log may be null. Startup
 * on a started instance gives 6; Cleanup of an instance that is not started
 * does nothing; Delete cleans up first. Cleanup lets the job that is running
 * finish (its callback comes), calls the callback of every job still waiting
 * with 20, and returns only then: no callback comes after it. It must not
 * be called from inside a callback. */
PRX_API void* PRX_Create(void);
PRX_API int32_t PRX_Startup(void* instance, UTK_LOG log, const char16_t* logFolder);
PRX_API int32_t PRX_Cleanup(void* instance);
PRX_API int32_t PRX_Delete(void* instance);

/* ---- The processing job ---------------------------------------------------
 * The record the service fills for every capture: 44452 bytes,
 * little-endian, zero-filled before use, no pointer inside, so that its
 * size and offsets are fixed whatever compiler built either side. */

#define PRX_JOB_SIZE 44452
#define PRX_JOB_CONFIG_MAX 41508
#define PRX_JOB_FILE_UNITS 1024
#define PRX_JOB_WATERMARK_BYTES 420

/* Output format codes (those of LibIMK, plus Base64 JPEG). */
enum prx_format {
    PRX_FORMAT_BMP = 0,
    PRX_FORMAT_JPEG = 2,
    PRX_FORMAT_PNG = 13,
    PRX_FORMAT_TIFF = 18,
    PRX_FORMAT_PDF = 30,
    PRX_FORMAT_BASE64_JPEG = 50 /* the outputs are Base64 texts, no file is written */
};

/* Process types: where the document is taken from in the captured image.
 * Crop corners are fractions of the image (see crop below). */
enum prx_process_type {
    PRX_PROCESS_NONE = 0,              /* the whole image */
    PRX_PROCESS_CROP = 1,              /* the crop quadrilateral, flattened */
    PRX_PROCESS_DOCUMENT = 2,          /* the document found in the image, flattened; the whole
                                      image when none is found */
    PRX_PROCESS_OBJECTS = 3,           /* every separate object (up to ten), each its own output,
                                      cut out upright without flattening; the whole image
                                      when there is none */
    PRX_PROCESS_DOCUMENT_STRAIGHT = 4, /* as 2, then the text slant straightened */
    PRX_PROCESS_LARGEST_OBJECT = 5,    /* the largest object's upright bounding box, no
                                          perspective correction (receipts, curled pages) */
    PRX_PROCESS_ID_CARD = 6,           /* as 2, then brought to the ID-1 card aspect
                                      (85.6 x 54 mm), turned landscape */
    PRX_PROCESS_OBJECTS_FLAT = 7       /* as 3, each object flattened by its own corners */
};

typedef struct prx_job {
    int32_t model;      /*     0: model number of the camera slot */
    int32_t camera;     /*     4: camera index, 0 or 1 */
    int32_t scanWide;   /*     8: 1 or 2 */
    uint8_t borderTrim; /*    12: the model trims a 2 % border */
    uint8_t reserved13[11];
    uint8_t a4Wide; /*    24 */
    uint8_t reserved25[3];
    int32_t configSize;                 /*    28: bytes of config in use, 0 if none */
    uint8_t config[PRX_JOB_CONFIG_MAX]; /*    32: the device configuration block */
    char16_t file[PRX_JOB_FILE_UNITS];  /* 41540: target file, zero-terminated; empty for Base64 */
    int32_t format;                     /* 43588: prx_format */
    int32_t quality;                    /* 43592: JPEG quality 0..100 (0: 85), also for PDF and TIFF 7;
                                   BMP and PNG have none and ignore it */
    int32_t tiffCompression;            /* 43596: 1 none, 4 CCITT G4, 5 LZW, 7 JPEG */
    int32_t captureWidth;               /* 43600: capture resolution of the slot, 0..30000 (0: the
                                   frame's own size) */
    int32_t captureHeight;              /* 43604 */
    int32_t dpi;                        /* 43608: requested resolution 0..1200, 0 = the capture's own */
    uint8_t fixedSize;                  /* 43612: the model fixes the output size */
    uint8_t reserved43613[3];
    int32_t fixedWidth;  /* 43616 */
    int32_t fixedHeight; /* 43620 */
    int32_t reserved43624[2];
    int32_t processType; /* 43632: prx_process_type */
    int32_t colourMode;  /* 43636: 0..6 */
    int32_t angle;       /* 43640: 0, 90, 180 or 270, clockwise */
    uint8_t round;       /* 43644: flatten curved pages (camera 0) */
    uint8_t bpd;         /* 43645: split a book spread into two pages */
    uint8_t bcr;         /* 43646: read barcodes */
    uint8_t adjust;      /* 43647: straighten a slanted text */
    uint8_t pageFill;    /* 43648 */
    uint8_t edgeRepair;  /* 43649 */
    uint8_t reserved43650[2];
    float crop[8];                               /* 43652: (left, top), (right, top), (right, bottom),
                                   (left, bottom) as fractions of the image */
    uint8_t watermarks[PRX_JOB_WATERMARK_BYTES]; /* 43684: a prx_job_watermarks, see below */
    int32_t brightness;                          /* 44104: -128..128, added to every channel */
    int32_t contrast;                            /* 44108: 5..20, 10 (and 0) neutral: the distance from mid-grey
                                   times contrast / 10 */
    int32_t reserved44112;
    int32_t jpegSizePriority; /* 44116: 1 or 2 */
    int32_t jpegMaxSize;      /* 44120 */
    uint8_t reserved44124[324];
    int32_t whiteToTransparent; /* 44448: PNG outputs only */
} prx_job;

/* The watermark area cannot hold the list's items, so it names a LibGFX
 * text list instead: tag PRX_WATERMARK_TAG and the list as GFX_Text_Clone
 * returned it. PRX_Process takes its own clone of that list while it is
 * called, so the caller frees its list (GFX_Text_Delete) whenever it likes
 * after PRX_Process has returned. An all-zero area means no watermark. The
 * area is only 4-byte aligned: use the two helpers below to reach it. */
#define PRX_WATERMARK_TAG 0x4C584647u /* "GFXL" */

typedef struct prx_job_watermarks {
    uint32_t tag;
    uint32_t reserved;
    uint64_t list; /* the list's address */
} prx_job_watermarks;

static inline void PRX_Job_SetWatermarks(prx_job* job, void* gfxList)
{
    prx_job_watermarks header;
    memset(&header, 0, sizeof header);
    header.tag = gfxList != 0 ? PRX_WATERMARK_TAG : 0;
    header.list = (uint64_t)(uintptr_t)gfxList;
    memcpy(job->watermarks, &header, sizeof header);
}

static inline void* PRX_Job_Watermarks(const prx_job* job)
{
    prx_job_watermarks header;
    memcpy(&header, job->watermarks, sizeof header);
    return header.tag == PRX_WATERMARK_TAG ? (void*)(uintptr_t)header.list : 0;
}

#ifdef __cplusplus
#define PRX_STATIC_ASSERT static_assert
#else
#define PRX_STATIC_ASSERT _Static_assert
#endif
PRX_STATIC_ASSERT(sizeof(prx_job) == PRX_JOB_SIZE, "prx_job size");
PRX_STATIC_ASSERT(offsetof(prx_job, model) == 0, "prx_job layout");
PRX_STATIC_ASSERT(offsetof(prx_job, camera) == 4, "prx_job layout");
PRX_STATIC_ASSERT(offsetof(prx_job, scanWide) == 8, "prx_job layout");
PRX_STATIC_ASSERT(offsetof(prx_job, borderTrim) == 12, "prx_job layout");
PRX_STATIC_ASSERT(offsetof(prx_job, a4Wide) == 24, "prx_job layout");
PRX_STATIC_ASSERT(offsetof(prx_job, configSize) == 28, "prx_job layout");
PRX_STATIC_ASSERT(offsetof(prx_job, config) == 32, "prx_job layout");
PRX_STATIC_ASSERT(offsetof(prx_job, file) == 41540, "prx_job layout");
PRX_STATIC_ASSERT(offsetof(prx_job, format) == 43588, "prx_job layout");
PRX_STATIC_ASSERT(offsetof(prx_job, quality) == 43592, "prx_job layout");
PRX_STATIC_ASSERT(offsetof(prx_job, tiffCompression) == 43596, "prx_job layout");
PRX_STATIC_ASSERT(offsetof(prx_job, captureWidth) == 43600, "prx_job layout");
PRX_STATIC_ASSERT(offsetof(prx_job, captureHeight) == 43604, "prx_job layout");
PRX_STATIC_ASSERT(offsetof(prx_job, dpi) == 43608, "prx_job layout");
PRX_STATIC_ASSERT(offsetof(prx_job, fixedSize) == 43612, "prx_job layout");
PRX_STATIC_ASSERT(offsetof(prx_job, fixedWidth) == 43616, "prx_job layout");
PRX_STATIC_ASSERT(offsetof(prx_job, fixedHeight) == 43620, "prx_job layout");
PRX_STATIC_ASSERT(offsetof(prx_job, reserved43624) == 43624, "prx_job layout");
PRX_STATIC_ASSERT(offsetof(prx_job, processType) == 43632, "prx_job layout");
PRX_STATIC_ASSERT(offsetof(prx_job, colourMode) == 43636, "prx_job layout");
PRX_STATIC_ASSERT(offsetof(prx_job, angle) == 43640, "prx_job layout");
PRX_STATIC_ASSERT(offsetof(prx_job, round) == 43644, "prx_job layout");
PRX_STATIC_ASSERT(offsetof(prx_job, bpd) == 43645, "prx_job layout");
PRX_STATIC_ASSERT(offsetof(prx_job, bcr) == 43646, "prx_job layout");
PRX_STATIC_ASSERT(offsetof(prx_job, adjust) == 43647, "prx_job layout");
PRX_STATIC_ASSERT(offsetof(prx_job, pageFill) == 43648, "prx_job layout");
PRX_STATIC_ASSERT(offsetof(prx_job, edgeRepair) == 43649, "prx_job layout");
PRX_STATIC_ASSERT(offsetof(prx_job, crop) == 43652, "prx_job layout");
PRX_STATIC_ASSERT(offsetof(prx_job, watermarks) == 43684, "prx_job layout");
PRX_STATIC_ASSERT(offsetof(prx_job, brightness) == 44104, "prx_job layout");
PRX_STATIC_ASSERT(offsetof(prx_job, contrast) == 44108, "prx_job layout");
PRX_STATIC_ASSERT(offsetof(prx_job, jpegSizePriority) == 44116, "prx_job layout");
PRX_STATIC_ASSERT(offsetof(prx_job, jpegMaxSize) == 44120, "prx_job layout");
PRX_STATIC_ASSERT(offsetof(prx_job, whiteToTransparent) == 44448, "prx_job layout");
PRX_STATIC_ASSERT(sizeof(prx_job_watermarks) <= PRX_JOB_WATERMARK_BYTES, "watermark header");

/* ---- Capture jobs ----------------------------------------------------------
 * PRX_Process copies the record and the JPEG bytes and returns at once: 0,
 * 3 for a bad argument (null record, image or callback, a record asking for
 * something outside the ranges above, an empty file name for a file format,
 * a crop outside 0..1 with process type 1), 4 when the instance is not
 * started, 5 when memory runs out. Only after 0 does the callback come,
 * exactly once, on the instance's worker thread; jobs run one at a time in
 * the order given. reserved is 0. secondJpeg (the small still of the still
 * models, may be null with secondLength 0) is accepted and not needed: the
 * first image holds everything.
 *
 * The frame stands for a capture of captureWidth x captureHeight (the
 * camera slot's resolution; the frame's own size when they are 0), which
 * spans the platen: its DPI is the configuration block's when config holds
 * an intact dvx_config_block of LibDVX.h (magic, version, size and crc32
 * checked; its dpi belongs to its largestWidth), else the capture is taken
 * to span 297 mm (A4's long side) across its width, 420 mm (A3's) with
 * scanWide 2. A dpi of 0 keeps the capture's own DPI, any other dpi is
 * that of the output (no side beyond 16384 pixels and no page beyond 64
 * million pixels: the DPI is lowered to match when a bound bites); the DPI
 * is recorded in the file.
 *
 * The chain: camera 0 with a4Wide keeps the middle half of the frame's
 * width (the upright A4 sheet, as the preview shows it); keep what the
 * process type says, cut out at the output's resolution; "round" flattens
 * a curved book page (its top and bottom edges become straight, the lines
 * between follow); "adjust" straightens a slanted text; turn by angle
 * (clockwise); "bpd" cuts a book spread into two pages; brightness and
 * contrast; borderTrim cuts 2 % off every side; edgeRepair (process types
 * 1 to 7) gives the paper's colour to narrow non-paper regions along the
 * page's edges (desk in a corner, a torn corner, the shadow under the
 * sheet's edge); pageFill paints everything around the sheet white; "bcr"
 * reads barcodes (the first found is reported; read at no less than the
 * frame's own resolution); fixedSize resizes every page to fixedWidth x
 * fixedHeight (swapped for a page of the other orientation) and records
 * the DPI that amounts to; the colour mode, on the final pixels; then the
 * watermark list is drawn on every page; PNG outputs with
 * whiteToTransparent turn the paper transparent.
 *
 * Colour mode 2 (black and white) gives bilevel outputs, a watermark's
 * pixels falling to black or white at half grey: BMP, PNG and TIFF one bit
 * a pixel (TIFF with compression 7 as CCITT G4, JPEG having no 1-bit
 * form), JPEG (also inside PDF and as Base64) 8-bit grey of the two levels.
 * A PNG with whiteToTransparent stays RGBA.
 *
 * JPEG size limit (JPEG files, the JPEG inside PDF files, Base64 texts):
 * jpegMaxSize is in KiB, 0 or less for none. jpegSizePriority 1 keeps the
 * pixels and lowers the quality (down to 10), 2 keeps the quality and
 * shrinks the pixels (no side below 64, the DPI lowered alike); each turns
 * to the other means when its own is exhausted, so a reachable limit is
 * always met and an unreachable one gives the smallest image the floors
 * allow. scanWide is 0, 1 or 2, jpegSizePriority 0, 1 or 2; a fixed size
 * is 1 to 16384 pixels a side and at most 64 million pixels.
 *
 * Callback: result 0, or 5 (out of memory), 16 (the image could not be
 * decoded or processed), 17 (encoding failed), 18 (a file could not be
 * written), 20 (PRX_Cleanup dropped the job before it ran). paper is the
 * number of outputs; format the record's; barcodeType 0 for none, else 1 QR
 * Code, 2 Micro QR, 3 DataMatrix, 4 PDF417, 5 Aztec, 6 Code 128, 7 Code 39,
 * 8 Code 93, 9 Codabar, 10 EAN-13, 11 EAN-8, 12 UPC-A, 13 UPC-E, 14 ITF,
 * 15 DataBar, 16 DataBar Expanded, and barcodeText its UTF-16 text ("" for
 * none). outputs holds ten texts, the
 * unused ones "": each output's path, or with format 50 its Base64 JPEG
 * text. Several outputs (objects, spread pages) are named after the file:
 * "name.jpg", "name_2.jpg", "name_3.jpg"... A failed job leaves no file.
 * All texts are valid during the call only. Every file is written under a
 * temporary name in its folder and renamed into place when complete. */
#define PRX_MAX_OUTPUTS 10

typedef void (*PRX_PROCESS_CALLBACK)(int32_t result, int32_t paper, int32_t format, int32_t barcodeType,
                                     const char16_t* barcodeText, const char16_t* const outputs[PRX_MAX_OUTPUTS],
                                     void* user);

PRX_API int32_t PRX_Process(void* instance, const prx_job* job, uint32_t length, const uint8_t* jpeg,
                            uint32_t secondLength, const uint8_t* secondJpeg, PRX_PROCESS_CALLBACK callback, void* user,
                            int32_t reserved);

/* ---- Preview hooks ------------------------------------------------------
 * They take a 24-bit DIB (top row first, BGR, rows padded to 4 bytes) of
 * width x height pixels (1..30000 each) and need a started instance (else 4).
 * Corners are fractions (0..1) of the width and height, four points in the
 * order top-left, top-right, bottom-right, bottom-left: x1, y1, ... x4, y4. */

/* The one document of the frame; 19 when the frame shows none. */
PRX_API int32_t PRX_EdgeDetect(void* instance, int32_t width, int32_t height, const void* dib24, double corners[8]);
/* Up to ten separate objects, largest first; count 0 when there is none
 * (that is no failure). Unused numbers are set to 0. */
PRX_API int32_t PRX_EdgeDetect2(void* instance, int32_t width, int32_t height, const void* dib24, int32_t* count,
                                double corners[80]);
/* 0 when the printed text of the frame stands upside down, 1 when it is
 * upright or there is too little text to tell; any other value is a code. */
PRX_API int32_t PRX_TurnDetect(void* instance, int32_t width, int32_t height, const void* dib24);

/* The multi-object instance needs no start. */
/* ---- Multi-object clipping -------------------------------------------------
 * A multi-object instance cuts the separate objects lying on the desk in an
 * image file (cards, receipts, photos side by side) into JPEG files of their
 * own. It needs no start; its worker starts with the first clip.
 *
 * PRX_MO_Clip reads image (JPEG, PNG, BMP or TIFF), finds up to ten
 * objects, the largest first, flattens each by its corners and writes it
 * to folder/<prefix><n>.jpg, n counting up from number, at the file's DPI
 * (the capture's own when the file records none); existing files of those
 * names are replaced. model is the camera model the image came from.
 * Returns at once: 0; 3 for a null text or callback, an empty image or
 * folder, a prefix holding a slash or backslash, or a negative number; 5
 * when memory runs out. The callback then comes exactly once, on the
 * instance's worker, clips one at a time in the order given: count is the
 * number of files written (0 when the image shows no object), or a
 * negative LibPRX code: -16 the image could not be read, -17 encoding
 * failed, -18 a file could not be written (a failed clip leaves no file),
 * -20 the instance was deleted before the clip ran. The texts are the
 * clip's own, valid during the call only. PRX_MO_Delete waits for the
 * running clip. */
typedef void (*PRX_MO_CALLBACK)(int32_t count, const char16_t* image, const char16_t* folder, const char16_t* prefix,
                                int32_t number, void* user);

PRX_API void* PRX_MO_Create(void);
PRX_API int32_t PRX_MO_Clip(void* instance, int32_t model, const char16_t* image, const char16_t* folder,
                            const char16_t* prefix, int32_t number, PRX_MO_CALLBACK callback, void* user);
PRX_API int32_t PRX_MO_Delete(void* instance);

/* Reads the JPEG at source and writes it as a PNG at destination whose
 * white background is transparent (both UTF-8 paths): the holder's photo on
 * a card picture. 3 null path, 16 not a readable JPEG, 17/18 the PNG could
 * not be made or written. Needs no instance. */
PRX_API int32_t PRX_RemoveWhiteBackground(const char* source, const char* destination);

/* Constant English text of a code, null for an unknown code. */
PRX_API const char16_t* PRX_GetErrorStr(int32_t code);

#ifdef __cplusplus
}
#endif

#endif  // VELM_LIBSDK_COMMON_LIBPRX_H
