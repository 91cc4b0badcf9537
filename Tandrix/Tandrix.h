/*
 * Tandrix: the driver of the serial multi-card reader (resident ID card,
 * contact and contactless smart cards, Mifare Classic, magnetic stripe).
 *
 * Loaded by path from DIDUD/hs/libTandrix.so; every export returns a 32-bit
 * status, 144 for success (see TandrixStatus), except MultiReader_OpenPort
 * and the magnetic-stripe reads. The driver keeps one port and one store per
 * card kind for the whole process and takes no locks: one caller at a time.
 *
 * Buffers: every export that hands out data is told the room it may fill.
 * Where a length pointer is passed, it carries the room in bytes on entry
 * and the number of bytes written on return; when the room is too small
 * nothing is copied, the status is 65 and the length is set to the room
 * needed. UTF-16 texts are char16_t; 8-bit texts are UTF-8.
 *
 * Files: "duzovoziriv/" in the private runtime folder (mode 0700), with the
 * log "sdtapi.log" (UTF-16LE with a byte-order mark) and the card files,
 * each readable by the owner only.
 */
#ifndef VELM_TANDRIX_TANDRIX_H
#define VELM_TANDRIX_TANDRIX_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#else
#include <uchar.h>
#endif

#define TANDRIX_API __attribute__((visibility("default")))

enum TandrixStatus {
    TANDRIX_OK = 144,
    TANDRIX_PORT_NOT_OPEN = 1,    /* card reads */
    TANDRIX_NO_ANSWER = 2,        /* a card command got no answer */
    TANDRIX_TRANSFER_FAILED = 3,  /* sending or receiving failed, unexpected answer, bad argument */
    TANDRIX_FRAME_ERROR = 37,     /* building a frame or unframing an answer failed */
    TANDRIX_NO_CARD_POWERED = 38, /* no contact slot was powered on */
    TANDRIX_M1_REQUEST = 41,
    TANDRIX_M1_ANTICOLLISION = 48,
    TANDRIX_M1_SELECT = 52,
    TANDRIX_M1_LOAD_KEY = 53,
    TANDRIX_M1_AUTH = 54,
    TANDRIX_M1_READ = 56,
    TANDRIX_M1_WRITE = 57,
    TANDRIX_NO_DATA = 65, /* nothing read yet, or the room is too small */
    TANDRIX_SHORT_CHALLENGE = 71,
    TANDRIX_BAD_POINTER = 80,     /* a record could not be created, or a pointer is null */
    TANDRIX_ID_CARD_FAILED = 128, /* the reader answered the ID card read with a failure */
    TANDRIX_NO_PORT_FOR_CONTEXT = 159
};

/* Port and raw transfer. COM port n is the device $VELM_COMn names (the
 * service's "comN = /dev/..." setting), else $VELM_COM_DIR/COMn when that
 * variable is set, else /dev/velm/COMn (the udev rules' link), opened
 * exclusively as raw 8N1; a path that is not a terminal line is refused.
 * The device tried and the outcome go to sdtapi.log. */
TANDRIX_API int32_t MultiReader_OpenPort(int32_t port, int32_t baudRate); /* descriptor, or -1 with errno set */
TANDRIX_API int32_t MultiReader_ClosePort(void);
TANDRIX_API int32_t MultiReader_SendCmd(const uint8_t* data, int32_t length);
TANDRIX_API int32_t MultiReader_RecvData(uint8_t* buffer, int32_t* length);
TANDRIX_API int32_t MultiReader_SetTimeout(int32_t milliseconds);
TANDRIX_API int32_t MultiReader_GetTimeout(int32_t* milliseconds);

/* Resident ID card. Flags: 1 "wz.txt", 2 "xp.wlt", 4 "zp.bmp", 8 "fp.dat". */
TANDRIX_API int32_t MultiReader_ReadIdCard(int32_t fileFlags);
TANDRIX_API int32_t GetPeopleName(char* buffer, int32_t* length);
TANDRIX_API int32_t GetPeopleSex(char* buffer, int32_t* length);
TANDRIX_API int32_t GetPeopleNation(char* buffer, int32_t* length);
TANDRIX_API int32_t GetPeopleBirthday(char* buffer, int32_t* length);
TANDRIX_API int32_t GetPeopleAddress(char* buffer, int32_t* length);
TANDRIX_API int32_t GetPeopleIDCode(char* buffer, int32_t* length);
TANDRIX_API int32_t GetDepartment(char* buffer, int32_t* length);
TANDRIX_API int32_t GetStartDate(char* buffer, int32_t* length);
TANDRIX_API int32_t GetEndDate(char* buffer, int32_t* length);
TANDRIX_API int32_t Getbase64JpgData(char* buffer, int32_t* length);
TANDRIX_API int32_t Getbase64BMPData(char* buffer, int32_t* length);
TANDRIX_API int32_t GetPeopleNameU(char16_t* buffer, int32_t* length);
TANDRIX_API int32_t GetPeopleSexU(char16_t* buffer, int32_t* length);
TANDRIX_API int32_t GetPeopleNationU(char16_t* buffer, int32_t* length);
TANDRIX_API int32_t GetPeopleBirthdayU(char16_t* buffer, int32_t* length);
TANDRIX_API int32_t GetPeopleAddressU(char16_t* buffer, int32_t* length);
TANDRIX_API int32_t GetPeopleIDCodeU(char16_t* buffer, int32_t* length);
TANDRIX_API int32_t GetDepartmentU(char16_t* buffer, int32_t* length);
TANDRIX_API int32_t GetStartDateU(char16_t* buffer, int32_t* length);
TANDRIX_API int32_t GetEndDateU(char16_t* buffer, int32_t* length);
TANDRIX_API int32_t Getbase64JpgDataU(char16_t* buffer, int32_t* length);
TANDRIX_API int32_t Getbase64BMPDataU(char16_t* buffer, int32_t* length);
TANDRIX_API int32_t GetBMPData(uint8_t* buffer, int32_t* length);
TANDRIX_API int32_t GetJpgData(uint8_t* buffer, int32_t* length);
TANDRIX_API int32_t GetSexCode(int32_t* value, int32_t* size);    /* *size must be 4 */
TANDRIX_API int32_t GetNationCode(int32_t* value, int32_t* size); /* *size must be 4 */

/* Contact card and social-security card. */
TANDRIX_API int32_t Get_ICC_PowerOnReset(int32_t slot);
TANDRIX_API int32_t MultiReader_ReadSSC_Card(void);
TANDRIX_API int32_t Get_ICC_SSC_IC(char16_t* buffer, int32_t* length);
TANDRIX_API int32_t Get_ICC_SSC_Type(char16_t* buffer, int32_t* length);
TANDRIX_API int32_t Get_ICC_SSC_Version(char16_t* buffer, int32_t* length);
TANDRIX_API int32_t Get_ICC_SSC_SerialNumber(char16_t* buffer, int32_t* length);
TANDRIX_API int32_t Get_ICC_SSC_TuckDate(char16_t* buffer, int32_t* length);
TANDRIX_API int32_t Get_ICC_SSC_TermOFValidity(char16_t* buffer, int32_t* length);
TANDRIX_API int32_t Get_ICC_SSC_ID(char16_t* buffer, int32_t* length);
TANDRIX_API int32_t Get_ICC_SSC_UserID(char16_t* buffer, int32_t* length);
TANDRIX_API int32_t Get_ICC_SSC_Name(char16_t* buffer, int32_t* length);
TANDRIX_API int32_t Get_ICC_SSC_NameA(char* buffer, int32_t* length);
TANDRIX_API int32_t Get_ICC_SSC_Sex(char16_t* buffer, int32_t* length);
TANDRIX_API int32_t Get_ICC_SSC_Volk(char16_t* buffer, int32_t* length);
TANDRIX_API int32_t Get_ICC_SSC_Homeplace(char16_t* buffer, int32_t* length);
TANDRIX_API int32_t Get_ICC_SSC_DateOFBirth(char16_t* buffer, int32_t* length);

/* Bank card: "account,YYMM" as UTF-16. */
TANDRIX_API int32_t Get_ICC_FisCardID(char16_t* buffer, int32_t* length);
TANDRIX_API int32_t Get_NonContact_FisCardID(char16_t* buffer, int32_t* length);
TANDRIX_API int32_t Get_NonContact_PowerOnReset(void);

/* Mifare Classic 1K: blocks 0 to 63, sectors 0 to 15, key modes 0 to 5
 * (0-2 key A, 3-5 key B). Serial numbers, answers to request, keys, block
 * data and values travel as upper-case hexadecimal text without a zero;
 * a value is its four bytes as stored on the card, lowest first. */
TANDRIX_API int32_t M1_Init(void);
TANDRIX_API int32_t M1_Request(int32_t mode, uint8_t serial[8], uint8_t answerToRequest[4]);
TANDRIX_API int32_t M1_Auth(int32_t keyMode, int32_t sector, const char* key, int32_t keyLength);
TANDRIX_API int32_t M1_Read(int32_t block, uint8_t* buffer, int32_t room);
TANDRIX_API int32_t M1_Write(int32_t block, const char* data, int32_t length);
/* Operations: 0 set the value from the text in `value` (up to `room`
 * characters), 1 increment by one, 2 decrement by one, 3 copy the value to
 * `block2`, 4 read the value into `value` (8 characters, a zero when room
 * allows). */
TANDRIX_API int32_t M1_SetValue(int32_t block, int32_t block2, int32_t operation, char* value, int32_t room);

/* Magnetic stripe, tracks 1 to 3. Mag_Read returns the number of bytes
 * stored (the reader status "00" followed by the track: tracks 2 and 3 one
 * hexadecimal digit per character with D for the separator, track 1 two
 * digits per character), 0 when nothing came or it does not fit, 1 when
 * the port is not open, 80 for a null buffer. Mag_GetCardID stores the card
 * number found on the track (zero-terminated) and returns 0, or the room
 * when the track does not fit in it. */
TANDRIX_API int32_t Mag_Init(void);
TANDRIX_API int32_t Mag_Read(char* buffer, int32_t room, int32_t track);
TANDRIX_API int32_t Mag_GetCardID(char* buffer, int32_t room, int32_t track);

#ifdef __cplusplus
}
#endif

#endif  // VELM_TANDRIX_TANDRIX_H
