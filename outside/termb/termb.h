/*
 * termb: the vendor driver of the single ID card reader, as LibKAD calls it
 * (DIDUD/hs/libtermb.so). This stand-in answers from the card description
 * file named by the environment variable VELM_READER_CARD (see
 * outside/CardFile/CardFile.h): the reader answers on the [reader]'s port
 * (1001 unless it says otherwise); without the file no reader is attached.
 *
 * CVR_ calls return 1 for success. Text getters take a buffer and its room
 * in bytes and give back the bytes written, the zero included; a text that
 * does not fit is not copied (0). Texts are UTF-16.
 */
#ifndef VELM_OUTSIDE_TERMB_TERMB_H
#define VELM_OUTSIDE_TERMB_TERMB_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#else
#include <uchar.h>
#endif

#define TERMB_API __attribute__((visibility("default")))

TERMB_API int32_t CVR_InitComm(int32_t port); /* 1 when the reader answers on that port (1001-1016) */
TERMB_API int32_t CVR_CloseComm(void);
TERMB_API int32_t CVR_Authenticate(void);         /* 1 when a card lies on the reader */
TERMB_API int32_t CVR_Read_Content(int32_t mode); /* 1 read; 0 read failed; 2 no card; 4 reader not open */
TERMB_API int32_t GetNationCodeU(char16_t* buffer, int32_t* length);
TERMB_API int32_t GetPeopleNameU(char16_t* buffer, int32_t* length);
TERMB_API int32_t GetPeopleSexU(char16_t* buffer, int32_t* length);
TERMB_API int32_t GetPeopleNationU(char16_t* buffer, int32_t* length);
TERMB_API int32_t GetPeopleBirthdayU(char16_t* buffer, int32_t* length);
TERMB_API int32_t GetPeopleAddressU(char16_t* buffer, int32_t* length);
TERMB_API int32_t GetPeopleIDCodeU(char16_t* buffer, int32_t* length);
TERMB_API int32_t GetDepartmentU(char16_t* buffer, int32_t* length);
TERMB_API int32_t GetStartDateU(char16_t* buffer, int32_t* length);
TERMB_API int32_t GetEndDateU(char16_t* buffer, int32_t* length);
TERMB_API int32_t GetCertTypeU(char16_t* buffer, int32_t* length); /* "J" for a residence permit, "" for an ID card */
TERMB_API int32_t GetPassCheckIDU(char16_t* buffer, int32_t* length);
TERMB_API int32_t GetIssuesNumU(int32_t* count);
/* The photo as Base64 JPEG text (8-bit), zero-terminated. */
TERMB_API int32_t Getbase64JpgData(char* buffer, int32_t* length);

#ifdef __cplusplus
}
#endif

#endif  // VELM_OUTSIDE_TERMB_TERMB_H
