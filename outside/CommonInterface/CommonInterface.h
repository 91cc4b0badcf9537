/*
 * CommonInterface: the vendor driver of the kt single ID card reader, as
 * LibKAD calls it (DIDUD/kt/libCommonInterface.so). This stand-in answers
 * from the card description file named by VELM_READER_CARD (see
 * outside/CardFile/CardFile.h); without the file no reader is attached.
 */
#ifndef VELM_OUTSIDE_COMMONINTERFACE_COMMONINTERFACE_H
#define VELM_OUTSIDE_COMMONINTERFACE_COMMONINTERFACE_H

#include <stdint.h>
#include <uchar.h>

#ifdef __cplusplus
extern "C" {
#endif

#define KTS_API __attribute__((visibility("default")))

/* Opens the reader on the port kind "USB" (the vendor and product id
 * "176F6124"; parameters unused): 1 open, 0 no reader, -1 another port kind. */
KTS_API int32_t OpenDevice(const char* port, const char* device, const char* parameters);
KTS_API int32_t CloseDevice(void);
/* The reader's model, 8-bit text of at most 127 characters and its zero. */
KTS_API int32_t TerminalGetModel(char* model);
/* Reads the card into text (819200 bytes): UTF-16, the certificate letter
 * ("A" resident ID card, "J" residence permit, "I" foreigner's card), ":",
 * then fourteen fields each ended by ":": name, English name, sex, sex
 * code, nation, pass number, birth date, address, ID number, authority,
 * valid-from, valid-until, issue count, and the photo as Base64 text of a
 * JPEG (resident ID cards only). 0 read, -1 not open, -2 no card. */
KTS_API int32_t IdReadCard(char16_t* text);

#ifdef __cplusplus
}
#endif

#endif  // VELM_OUTSIDE_COMMONINTERFACE_COMMONINTERFACE_H
