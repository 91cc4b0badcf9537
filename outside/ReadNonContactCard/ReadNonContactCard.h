/*
 * ReadNonContactCard: the vendor driver of the zz contactless ID card
 * reader, as LibKAD calls it (DIDUD/zz/libReadNonContactCard.so). This
 * stand-in answers from the card description file named by
 * VELM_READER_CARD (see outside/CardFile/CardFile.h); without the file no
 * reader is attached.
 */
#ifndef VELM_OUTSIDE_READNONCONTACTCARD_READNONCONTACTCARD_H
#define VELM_OUTSIDE_READNONCONTACTCARD_READNONCONTACTCARD_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define ZZ_API __attribute__((visibility("default")))

/* Reads the card on the reader: 0 read, -102 no reader, -1 no card. */
ZZ_API int32_t Mx_ReadIDCard(void);
/* 0 resident ID card, 1 residence permit, 2 foreigner's card; -1 nothing read. */
ZZ_API int32_t Mx_IDCard_GetIDCardType(void);
/* The card's texts (UTF-8, zero-terminated), valid until the next read;
 * an empty text before a read. */
ZZ_API const char* Mx_IDCard_GetName(void);
ZZ_API const char* Mx_IDCard_GetSex(void);
ZZ_API const char* Mx_IDCard_GetNation(void);
ZZ_API const char* Mx_IDCard_GetBirthday(void);
ZZ_API const char* Mx_IDCard_GetAddress(void);
ZZ_API const char* Mx_IDCard_GetID(void);
ZZ_API const char* Mx_IDCard_GetDepartment(void);
ZZ_API const char* Mx_IDCard_GetStartDate(void);
ZZ_API const char* Mx_IDCard_GetEndDate(void);
/* Writes the photo as a 24-bit bitmap file of 102 x 126 pixels (mode 0600):
 * 0 written, -1 nothing read, -2 the file could not be written. */
ZZ_API int32_t Mx_IDCard_SavePhotoFile(const char* path);

#ifdef __cplusplus
}
#endif

#endif  // VELM_OUTSIDE_READNONCONTACTCARD_READNONCONTACTCARD_H
