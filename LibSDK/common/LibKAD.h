/*
 * LibKAD: the ID-card reading library.
 *
 * Reads resident ID cards, residence permits and social-security cards
 * through the reader drivers beside it, one read after the other on a
 * worker thread of its own, and composes printable card images.
 *
 * Every export but KAD_Create and KAD_GetErrorStr returns a kad_error code,
 * 0 for success; a null instance gives 2. Texts are UTF-16.
 */
#ifndef VELM_LIBSDK_COMMON_LIBKAD_H
#define VELM_LIBSDK_COMMON_LIBKAD_H

#include <stdint.h>

#include "common/LibUTK.h"

#ifdef __cplusplus
extern "C" {
#endif

#define KAD_API __attribute__((visibility("default")))

enum kad_error {
    KAD_OK = 0,
    KAD_ERROR_EXCEPTION = 1,
    KAD_ERROR_INVALID_HANDLE = 2,
    KAD_ERROR_NULL_POINTER = 3,
    KAD_ERROR_OUT_OF_MEMORY = 4,
    KAD_ERROR_CARD_TYPE = 6,
    KAD_ERROR_LOAD_DRIVER = 7,
    KAD_ERROR_DRIVER_FUNCTION = 8,
    KAD_ERROR_CREATE_QUEUE = 9,
    KAD_ERROR_CREATE_THREAD = 10,
    KAD_ERROR_POST_REQUEST = 11,
    KAD_ERROR_OPEN_READER = 12,
    KAD_ERROR_CARD_NOT_FOUND = 13,
    KAD_ERROR_READ_CARD = 14,
    KAD_ERROR_CARD_MISMATCH = 15,
    KAD_ERROR_READER_MODEL = 16,
    KAD_ERROR_PSAM_NOT_FOUND = 17,
    KAD_ERROR_PSAM_KEY_LEVEL = 18,
    KAD_ERROR_PSAM_ALGORITHM = 19,
    KAD_ERROR_PSAM_NO_KEY = 20,
    KAD_ERROR_FIND_RESOURCE = 21,
    KAD_ERROR_LOAD_RESOURCE = 22,
    KAD_ERROR_GDI = 23,
    KAD_ERROR_IMAGE_FORMAT = 24,
    KAD_ERROR_SAVE_IMAGE = 25
};

/* Lifecycle. A new instance is stopped. KAD_Startup starts the worker; on a
 * running instance it gives 10, since a second worker cannot be started.
 * KAD_Cleanup stops the worker and waits for it; on a stopped instance it
 * does nothing. It must not be called from a read callback, which runs on
 * the worker. KAD_Startup may follow KAD_Cleanup. KAD_Delete cleans up a
 * running instance before it frees it. */
KAD_API void* KAD_Create(void);
KAD_API int32_t KAD_Startup(void* instance, UTK_LOG log);
KAD_API int32_t KAD_Cleanup(void* instance);
KAD_API int32_t KAD_Delete(void* instance);

/* Constant English text of a kad_error code, null for any other code. */
KAD_API const char16_t* KAD_GetErrorStr(int32_t code);

/* ---- Card records ---------------------------------------------------------
 * Fixed-width UTF-16 fields of 64 units, each holding zero-terminated text of
 * at most 63 characters. Dates are YYYYMMDD; valid_until may be "长期". */
#define KAD_FIELD_UNITS 64

/* What to read (request) and what was read (result). */
enum kad_card_type {
    KAD_CARD_DETECT = 0, /* request only: an ID card or a residence permit */
    KAD_CARD_ID = 1,     /* second-generation resident ID card */
    KAD_CARD_SSC = 2,    /* social-security card */
    KAD_CARD_PERMIT = 3  /* Hong Kong/Macao/Taiwan residence permit ("J") */
};

/* Reader models (KAD_Reader): 0 termb single reader, 1 Tandrix serial
 * multi-card reader, 2 mt, 3 zz, 4 xt, 5 kt single reader, 6 KT915P03. */
#define KAD_READER_MODEL_MAX 6

typedef struct kad_id_card {
    char16_t name[KAD_FIELD_UNITS];
    char16_t sex[KAD_FIELD_UNITS];
    char16_t nation[KAD_FIELD_UNITS];
    char16_t birth_date[KAD_FIELD_UNITS];
    char16_t address[KAD_FIELD_UNITS];
    char16_t id_number[KAD_FIELD_UNITS];
    char16_t authority[KAD_FIELD_UNITS];
    char16_t valid_from[KAD_FIELD_UNITS];
    char16_t valid_until[KAD_FIELD_UNITS];
} kad_id_card;

typedef struct kad_permit_card {
    int32_t region; /* 1 Hong Kong, 2 Macao, 3 Taiwan (from the ID number's "81", "82", "83") */
    char16_t name[KAD_FIELD_UNITS];
    char16_t sex[KAD_FIELD_UNITS];
    char16_t birth_date[KAD_FIELD_UNITS];
    char16_t address[KAD_FIELD_UNITS];
    char16_t id_number[KAD_FIELD_UNITS];
    char16_t authority[KAD_FIELD_UNITS];
    char16_t valid_from[KAD_FIELD_UNITS];
    char16_t valid_until[KAD_FIELD_UNITS];
    char16_t pass_number[KAD_FIELD_UNITS];
    int32_t issue_count;
} kad_permit_card;

typedef struct kad_ssc_card {
    char16_t identification_code[KAD_FIELD_UNITS];
    char16_t card_type[KAD_FIELD_UNITS];
    char16_t version[KAD_FIELD_UNITS];
    char16_t serial_number[KAD_FIELD_UNITS];
    char16_t card_number[KAD_FIELD_UNITS];
    char16_t issue_date[KAD_FIELD_UNITS];
    char16_t valid_until[KAD_FIELD_UNITS];
    char16_t name[KAD_FIELD_UNITS];
    char16_t sex[KAD_FIELD_UNITS];
    char16_t nation[KAD_FIELD_UNITS];
    char16_t birth_date[KAD_FIELD_UNITS];
    char16_t social_security_number[KAD_FIELD_UNITS];
} kad_ssc_card;

/* The outcome of a read: card type 1, 2 or 3 with its record, or 0 and null
 * after a failed read. */
typedef struct kad_result {
    int32_t card_type;
    void* record;
} kad_result;

/* ---- Reading ----------------------------------------------------------------
 * The callback runs once per accepted request, on the library's worker:
 * error (kad_error), the photo as Base64 JPEG text (photo_length bytes,
 * followed by a zero; null when the read gave none) and the result. Photo
 * and record belong to the worker and are valid only during the call; a
 * caller that needs them later copies them. KAD_ComposeCardImage may be
 * called from the callback, KAD_Cleanup not. */
typedef void (*kad_read_callback)(int32_t error, uint32_t photo_length, const char* photo, const kad_result* result,
                                  void* user);

/* Queues one read and returns at once: 2 null instance, 3 null callback,
 * 16 reader model above 6, 6 a card type the model does not read, 4 out of
 * memory, 11 the instance is not running. Requests still queued when
 * KAD_Cleanup begins are dropped without a callback. */
KAD_API int32_t KAD_Reader(void* instance, uint32_t reader_model, int32_t card_type, kad_read_callback callback,
                           void* user);

/* ---- Card image -------------------------------------------------------------
 * Composes the front and back of a resident ID card onto one page at 200
 * dots per inch and writes it to path (UTF-16; the extension picks BMP,
 * JPEG at quality 80 or PNG; another gives 24). layout: 0 B5, 1 A4, 2 the
 * two sides alone (another gives 6); orientation 1 portrait, else landscape.
 * photo/photo_length: the Base64 text the read callback received (a text
 * that does not decode gives a card without a photo). 2 null instance,
 * 3 null path, photo or result, 6 a result that is not an ID card, 23 the
 * card fonts are missing, 4 out of memory, 25 the file could not be written. */
KAD_API int32_t KAD_ComposeCardImage(void* instance, const char16_t* path, int32_t layout, int32_t orientation,
                                     uint32_t photo_length, const char* photo, const kad_result* result);

#ifdef __cplusplus
}
#endif

#endif  // VELM_LIBSDK_COMMON_LIBKAD_H
