/*
 * LibRDX: the maker's OCR front end (export prefix OCR_).
 *
 * Runs every OCR job in the worker program VelmScribe12, serves it the job
 * over a local socket and reports progress and the result through a
 * callback. The job's result codes are the worker's, so this one table
 * holds the worker's codes too.
 *
 * Every operation returns a 32-bit code, 0 for success (see ocr_error); a
 * null instance gives 2. Texts are UTF-16.
 */
#ifndef VELM_LIBSDK_COMMON_LIBRDX_H
#define VELM_LIBSDK_COMMON_LIBRDX_H

#include <stdint.h>

#include "common/LibUTK.h"

#ifdef __cplusplus
extern "C" {
#endif

#define OCR_API __attribute__((visibility("default")))

enum ocr_error {
    OCR_OK = 0,
    OCR_ERROR_EXCEPTION = 1, /* unexpected internal failure */
    OCR_ERROR_INVALID_HANDLE = 2,
    OCR_ERROR_INVALID_ARGUMENT = 3,
    OCR_ERROR_NOT_STARTED = 4, /* OCR_Startup has not succeeded */
    OCR_ERROR_OUT_OF_MEMORY = 5,
    OCR_ERROR_ALREADY_STARTED = 6,     /* OCR_Startup on a started instance */
    OCR_ERROR_OUTPUT_FORMAT = 7,       /* the output file's extension names no format the worker writes */
    OCR_ERROR_BUSY = 8,                /* a job of this instance is still running */
    OCR_ERROR_ENGINE_LOAD = 9,         /* the OCR engine library could not be loaded */
    OCR_ERROR_ENGINE_ENTRY = 10,       /* the engine library has no InitializeEngine entry */
    OCR_ERROR_IMAGE_NOT_FOUND = 19,    /* an image file of the job does not exist */
    OCR_ERROR_WORKER_START = 22,       /* the OCR worker could not be started */
    OCR_ERROR_PROCESSING = 25,         /* reading the job or processing the document failed */
    OCR_ERROR_WORKER_LOST = 31,        /* the OCR worker ended without a result */
    OCR_ERROR_ABORTED = 32,            /* document processing was aborted */
    OCR_ERROR_MULTIPROCESSING = 34,    /* the engine's multi-processing parameters could not be read */
    OCR_ERROR_LANGUAGE_DATABASE = 35,  /* the language database could not be created */
    OCR_ERROR_LANGUAGE = 36,           /* the recognition language could not be created */
    OCR_ERROR_RECOGNIZER = 37,         /* the recogniser parameters could not be read */
    OCR_ERROR_SYNTHESIS = 38,          /* the page synthesis parameters could not be read */
    OCR_ERROR_PROFILE = 39,            /* the recognition profile could not be loaded */
    OCR_ERROR_PREPARE_MODE = 40,       /* the image preparation mode could not be created */
    OCR_ERROR_DOCUMENT = 41,           /* the document could not be created */
    OCR_ERROR_CONNECTION_POINTS = 42,  /* the document has no connection-point container */
    OCR_ERROR_EVENTS_POINT = 43,       /* the document's events connection point was not found */
    OCR_ERROR_EVENTS_CONNECT = 44,     /* the events sink could not be connected */
    OCR_ERROR_JOB_TEXT = 45,           /* the job text is not JSON with an "images" array */
    OCR_ERROR_NO_IMAGE = 49,           /* no image of the job could be loaded */
    OCR_ERROR_TEXT_EXPORT_PARAMS = 50, /* the text export parameters could not be created */
    OCR_ERROR_EXPORT = 51,             /* the document could not be exported */
    OCR_ERROR_RTF_EXPORT_PARAMS = 52,  /* the RTF (and DOCX) export parameters could not be created */
    OCR_ERROR_PAPER_SIZE_PARAMS = 53,  /* the paper size parameters could not be read */
    OCR_ERROR_PDF_EXPORT_PARAMS = 54,  /* the PDF export parameters could not be created */
    OCR_ERROR_XL_EXPORT_PARAMS = 55,   /* the XLS (and XLSX) export parameters could not be created */
    OCR_ERROR_ENGINE_INIT = 56,        /* InitializeEngine failed */
    OCR_ERROR_FILE_WRITE = 72          /* the output file could not be written */
};

/* Lifecycle. The log folder (UTF-16, not null) receives the worker's log;
 * the log may be null. Startup on a started instance gives 6; Cleanup of an
 * instance that is not started does nothing; Delete cleans up first. */
OCR_API void* OCR_Create(void);
OCR_API int32_t OCR_Startup(void* instance, UTK_LOG log, const char16_t* logFolder);
OCR_API int32_t OCR_Cleanup(void* instance);
OCR_API int32_t OCR_Delete(void* instance);

/* Constant English text of a code, null for an unknown code. */
OCR_API const char16_t* OCR_GetErrorStr(int32_t code);

/* Job types, as the callback reports them. */
enum ocr_job_type {
    OCR_JOB_ID_CARD = 0,     /* OCR_Paperwork: front of a resident ID card */
    OCR_JOB_BANK_CARD = 1,   /* OCR_Paperwork: front of a bank card */
    OCR_JOB_LICENCE = 2,     /* OCR_Paperwork: business licence */
    OCR_JOB_VAT_INVOICE = 3, /* OCR_Paperwork: VAT invoice */
    OCR_JOB_TEXT = 4,        /* OCR_Text: the result is the recognised text */
    OCR_JOB_DOCUMENT = 5     /* OCR_Document: the result is the output file's path */
};

/* Progress and end of a job, called on the job's own thread. stage 0 to 3:
 * a page reached that stage (0 prepared, 1 laid out, 2 recognised, 3 built),
 * count pages have so far; error 0 and result null. Stage 4: the end of the
 * job, once: error 0 or the failure's code, and the result text (UTF-16,
 * valid during the call; null when the job failed):
 *  - OCR_JOB_DOCUMENT: the output file's path;
 *  - OCR_JOB_TEXT: the text, lines ending in '\n', pages separated by '\f';
 *  - paperwork: a JSON object with one member per field of the type (below);
 *    a field that was not found on the page is null, one found without a
 *    value is "".
 * Paperwork fields:
 *  - 0 ID card: "name", "sex", "nation", "birth" (YYYY-MM-DD), "address", "number";
 *  - 1 bank card: "number" (digits only), "valid_thru" (MM/YY), "bank";
 *  - 2 business licence: "credit_code", "name", "type", "legal_representative",
 *    "registered_capital", "established" (YYYY-MM-DD), "address";
 *  - 3 VAT invoice: "invoice_code", "invoice_number", "date" (YYYY-MM-DD),
 *    "buyer", "seller", "total" (the total with tax, digits and point). */
typedef void (*OCR_CALLBACK)(int32_t error, int32_t stage, int32_t count, int32_t type, const char16_t* result,
                             void* user);

/* Starts a job on a started instance (4 when not started, 8 while a job
 * runs). jobText: UTF-16 JSON {"images": [{"file": path}, ...]}, at most
 * 2 MiB; paths may use backslashes or slashes. language: engine names
 * separated by commas ("ChinesePRC,English"). paperSizeMode 0 to 7 (image
 * size, auto, A3, A4, A5, B3, B4, B5; other values a square page of that
 * many twips), quality: JPEG quality of PDF page images. pdfMode: 0 text on
 * image, 1 image on text (searchable), 2 text only; pdfa: 0 none, 1 to 8 a
 * PDF/A level (the engine on Tesseract refuses them: 51). The output file's
 * extension chooses the format: .txt, .rtf, .pdf, .xls, .docx, .xlsx (7 for
 * others). Returns when the worker has its job; the end arrives at the
 * callback (31 when the worker ended or fell silent without a result). */
OCR_API int32_t OCR_Document(void* instance, const char16_t* jobText, const char16_t* language, int32_t paperSizeMode,
                             int32_t quality, int32_t pdfMode, int32_t pdfa, const char16_t* outputFile,
                             OCR_CALLBACK callback, void* user);
/* Recognises the job's images to text (type 4). */
OCR_API int32_t OCR_Text(void* instance, const char16_t* jobText, const char16_t* language, OCR_CALLBACK callback,
                         void* user);
/* Reads the fields of one paperwork type (0 to 3, else 3) off an image file. */
OCR_API int32_t OCR_Paperwork(void* instance, const char16_t* imagePath, int32_t type, OCR_CALLBACK callback,
                              void* user);

#ifdef __cplusplus
}
#endif

#endif  // VELM_LIBSDK_COMMON_LIBRDX_H
