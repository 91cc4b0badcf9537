/*
 * IDCardReader: the vendor driver of the xt ID card reader, as LibKAD calls
 * it (DIDUD/xt/libIDCardReader.so). This stand-in answers from the card
 * description file named by VELM_READER_CARD (see
 * outside/CardFile/CardFile.h); without the file no reader is attached.
 */
#ifndef VELM_OUTSIDE_IDCARDREADER_IDCARDREADER_H
#define VELM_OUTSIDE_IDCARDREADER_IDCARDREADER_H

#include <stdint.h>
#include <uchar.h>

#ifdef __cplusplus
extern "C" {
#endif

#define XT_API __attribute__((visibility("default")))

/* The card as GetIDCardInfo writes it: 19546 bytes of UTF-16 texts, each
 * zero-terminated within its room (in UTF-16 units). */
typedef struct xt_card_info {
    char16_t name[32];         /* byte 0 */
    char16_t sex[4];           /* 64 */
    char16_t nation[12];       /* 72 */
    char16_t birth_date[18];   /* 96 */
    char16_t address[72];      /* 132 */
    char16_t id_number[36];    /* 276 */
    char16_t authority[64];    /* 348 */
    char16_t valid_from[18];   /* 476 */
    char16_t valid_until[148]; /* 512 */
    char16_t cert_type;        /* 808: 0 resident ID card, 'J' residence permit, 'I' foreigner's card */
    char16_t reserved[1176];   /* 810 */
    char16_t photo[8192];      /* 3162: Base64 text of a JPEG */
} xt_card_info;

/* 11 a card lies on the reader, 10 no card, -1 no reader. */
XT_API int32_t FindCard(void);
/* Fills info, the 19546 bytes of an xt_card_info: 0 read, -1 no card. */
XT_API int32_t GetIDCardInfo(uint8_t* info);

#ifdef __cplusplus
}
#endif

#endif  // VELM_OUTSIDE_IDCARDREADER_IDCARDREADER_H
