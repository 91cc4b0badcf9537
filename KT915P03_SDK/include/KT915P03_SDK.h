/*
 * The HID desk card reader SDK: the exported functions of Harvex (the
 * reader's transport, reader commands and card families), and later of
 * Pellora and the KT915P03 facade, which forwards them unchanged.
 *
 * Results are 32-bit signed integers: 0 (or a length where a function says
 * so) for success, negative codes for failures (enum KtReaderError). Texts
 * are in code page 936. The library keeps one reader for the whole process
 * and takes no locks: one caller at a time.
 *
 * "handle" is the value ICC_Reader_Open returned; every function taking one
 * returns KT_BAD_ARGUMENT (and stores it as the last error) for any other.
 *
 * Buffers belong to the caller. An output that receives a reader's answer
 * must hold KT_MAX_ANSWER bytes unless the function names its size; an ATR
 * output holds KT_MAX_ATR bytes; a magnetic-stripe track output holds
 * KT_MAX_TRACK bytes.
 */
#ifndef VELM_KT915P03_SDK_INCLUDE_KT915P03_SDK_H
#define VELM_KT915P03_SDK_INCLUDE_KT915P03_SDK_H

#include <stdint.h>

#include "KT915P03_Exports.h"

#ifdef __cplusplus
extern "C" {
#endif

#define KT_API __attribute__((visibility("default")))

#define KT_MAX_FRAME 3000  /* longest command frame (APDU) the reader takes */
#define KT_MAX_ANSWER 3000 /* longest answer, card data and status word */
#define KT_MAX_ATR 33      /* longest answer to reset (ISO/IEC 7816-3) */
#define KT_MAX_TRACK 1024  /* longest magnetic-stripe track text */

enum KtReaderError {
    KT_OK = 0,
    KT_IO_FAILED = -1,         /* a report could not be written or read; the device was closed */
    KT_NO_DEVICE = -2,         /* no open device */
    KT_TIMEOUT = -3,           /* a report did not come within 1 s */
    KT_WAIT_FAILED = -4,       /* waiting failed; a status word was not 90 00 where one is required */
    KT_FAILED = -5,            /* no reader found or opened; a report not sent whole; an error status */
    KT_BAD_ARGUMENT = -8,      /* bad argument, or not the open reader's handle */
    KT_NO_BUFFER = -11,        /* magnetic stripe: a track output is missing; also the status 70 30 */
    KT_SHORT_REPORT = -22,     /* an input report did not carry 32 bytes; kt_id_query_sexL: no such sex code */
    KT_ID_DECODE_FAILED = -41, /* the photo decoder did not decode the card's photo */
    KT_ID_NO_BITMAP = -47,     /* the decoded photo's bitmap cannot be read */
    KT_ID_BAD_ANSWER = -48,    /* the SAM's answer is not a well-formed frame of the kind asked for */
    KT_ID_SAM_NOT_READY = -49, /* the SAM answered its status with anything but 90 00 */
    KT_NO_ANSWER = -100,       /* no complete answer within the answer deadline */
    KT_PROBE_OPEN_FAILED = -2097,
    KT_PROBE_NO_READER = -2098,
    KT_PROBE_NO_ANSWER = -2099
};

/* The terminal security chip's key-index request (kt_THM07AC_ESAM_*WithKeyIndex). */
typedef struct KtEsamKeyIndexRequest {
    uint8_t keyIndex[2];
    uint8_t data[1020];
    int32_t dataLength; /* at most 1020; 250 to encrypt or decrypt */
    uint32_t wordA;
    uint32_t wordB;
    uint32_t wordC;
} KtEsamKeyIndexRequest;

/* ---- Harvex: the reader ---- */
KT_API int32_t ICC_Reader_Open(void);
KT_API int32_t KT_Reader_Open(void);
KT_API int32_t ICC_Reader_Close(int32_t handle); /* 0 closes the open reader too */
KT_API int32_t KT_Reader_Close(int32_t handle);
KT_API int32_t ICC_Reader_GetLastError(void);
KT_API int32_t KT_Reader_GetLastError(void);
KT_API int32_t ICC_Reader_Version(char* text);
KT_API int32_t KT_Reader_Version(char* text);
KT_API int32_t KT_Reader_GetVersionID(uint8_t index, uint8_t* output);
KT_API int32_t KT_Reader_GetUserInfo(uint8_t index, uint8_t* output);
KT_API int32_t KT_Reader_UpdateUserInfo(uint8_t index, const char* text); /* the first 40 bytes */
KT_API int32_t KT_Reader_UpdateVersionID(int32_t unused1, int32_t unused2);
KT_API int32_t ICC_Reader_Resyn(int32_t unused1, int32_t unused2);
KT_API int32_t KT_Reader_AutoRecognition(void); /* the recognised card type, or -5 */
/* state: 3 bytes, FF for each faulty module; text: null, or a zeroed buffer of 64 bytes */
KT_API int32_t KT_GetTerminalState(int32_t handle, uint8_t* state, char* text);
KT_API int32_t KT_Reader_STest(void); /* 1 control way, 2 interrupt way, or a probe error */
KT_API int32_t kt_dev_beep(int32_t handle, int32_t valueA, int32_t valueB);
KT_API int32_t kt_dev_led(int32_t handle, int32_t led, int32_t colour, int32_t valueA, int32_t valueB);
/* kt_lib_version: Harvex and Pellora each export their own, with different
 * arguments (Harvex: int32_t kt_lib_version(char out[5]), writing "V1.6");
 * bind it by name from the library meant. */

/* ---- Harvex: contact and contactless cards ---- */
KT_API int32_t ICC_Reader_Reset(int32_t handle, int32_t slot, uint8_t* atr, int32_t* atrLength);
KT_API int32_t KT_Reader_Reset(int32_t handle, const uint8_t* slotAndType, uint8_t* atr, int32_t* atrLength);
KT_API int32_t KT_Reader_Reset_bBeep(int32_t handle, const uint8_t* slotAndType, uint8_t* atr, int32_t* atrLength,
                                     int32_t errorSignal);
KT_API int32_t ICC_Reader_Application(int32_t handle, int32_t slot, int32_t length, const uint8_t* command,
                                      uint8_t* response, int32_t* responseLength);
KT_API int32_t KT_Reader_Application(int32_t handle, const uint8_t* slotAndType, int32_t length, const uint8_t* command,
                                     uint8_t* response, int32_t* responseLength);
KT_API int32_t ICC_Reader_PowerOff(int32_t handle, int32_t slot);
KT_API int32_t KT_Reader_PowerOff(int32_t handle, int32_t slot);
/* cardType 2: slot 4, 3: slot 1. Results: the ATR (response) length, or an error. */
KT_API int32_t ICC_Reader_InsertCard(int32_t handle, int32_t cardType, int32_t unused, int32_t waitTime, uint8_t* atr);
KT_API int32_t ICC_Reader_RemoveCard(int32_t handle, int32_t cardType, int32_t waitTime);
KT_API int32_t ICC_Reader_Application_(int32_t handle, int32_t cardType, int32_t length, const uint8_t* command,
                                       uint8_t* response);
KT_API int32_t ICC_Reader_GetStatus(int32_t unused1, int32_t unused2, int32_t unused3);
KT_API int32_t ICC_Reader_Abort(int32_t unused);

/* ---- Harvex: Mifare Classic 1K (card type 0x15, slot 0) ---- */
KT_API int32_t kt_CardMifare_Reset(int32_t handle);
KT_API int32_t kt_CardMifare_GetUID(int32_t handle, char* uid); /* 8 hexadecimal digits and a NUL */
KT_API int32_t kt_CardMifare_Authentication(int32_t handle, int32_t keyType, int32_t block, const uint8_t* key);
KT_API int32_t kt_CardMifare_ReadBlock(int32_t handle, int32_t block, uint8_t* data);        /* 16 bytes */
KT_API int32_t kt_CardMifare_WriteBlock(int32_t handle, int32_t block, const uint8_t* data); /* 16 bytes */
KT_API int32_t kt_CardMifare_Increment(int32_t handle, int32_t block, uint32_t value);
KT_API int32_t kt_CardMifare_Decrement(int32_t handle, int32_t block, uint32_t value);
KT_API int32_t kt_CardMifare_Copy(int32_t handle, int32_t fromBlock, int32_t toBlock);

/* ---- Harvex: SLE4442 and SLE4428 memory cards ---- */
KT_API int32_t kt_sle_reset_card(int32_t handle, int32_t slot, uint8_t* atr, int32_t* atrLength);
/* output holds `length` bytes; no more is written whatever the card answers */
KT_API int32_t kt_sle4442_read_card(int32_t handle, int32_t area, int32_t address, uint8_t* output, int32_t length);
KT_API int32_t kt_sle4428_read_card(int32_t handle, int32_t area, int32_t address, uint8_t* output, int32_t length);

/* ---- Harvex: the terminal's security chip (ESAM, slot 0x10) ----
 * The results are the chip's answer without its status word, at most the
 * length asked for (4 for a MAC, else the data length); the functions
 * return that length. */
KT_API int32_t kt_THM07AC_ESAM_Reset(int32_t handle);
KT_API int32_t kt_THM07AC_ESAM_MACWithKeyIndex(int32_t handle, const KtEsamKeyIndexRequest* request, uint8_t* mac);
KT_API int32_t kt_THM07AC_ESAM_EncryptWithKeyIndex(int32_t handle, const KtEsamKeyIndexRequest* request,
                                                   uint8_t* output);
KT_API int32_t kt_THM07AC_ESAM_DecryptWithKeyIndex(int32_t handle, const KtEsamKeyIndexRequest* request,
                                                   uint8_t* output);
KT_API int32_t kt_THM07AC_ESAM_EncryptWithKeyData(int32_t handle, const uint8_t* key, const uint8_t* data,
                                                  int32_t length, uint8_t* output);
KT_API int32_t kt_THM07AC_ESAM_DecryptWithKeyData(int32_t handle, const uint8_t* key, const uint8_t* data,
                                                  int32_t length, uint8_t* output);

/* ---- Harvex: device tests (on the open reader, without a handle) ---- */
KT_API int32_t kt_DeviceTest_SelectSlot(int32_t slot, int32_t cardType);
KT_API int32_t kt_DeviceTest_GetCurrSlot(int32_t unused);
KT_API int32_t kt_DeviceTest_Reset(int32_t unused, int32_t slot, uint8_t* atr, int32_t* atrLength);
KT_API int32_t kt_DeviceTest_SendAndRecv(const uint8_t* frame, int32_t length, uint8_t* output, int32_t* outputLength);
KT_API int32_t kt_DeviceTest_PowerOnOrOff(int32_t on); /* 0 powers the selected slot off */
KT_API int32_t kt_DeviceTest_SetLedAndBuzzer(int32_t selection, const uint8_t* data, int32_t length);
KT_API int32_t kt_DeviceTest_RF(int32_t parameter2);
KT_API int32_t KT_DeviceTest_ResetSAM1(uint8_t* atr, int32_t* atrLength);

/* ---- Harvex: magnetic stripe, typed by the reader's own keyboard interface ----
 * Outputs are zeroed by the caller; no NUL is written. KT_CT_ReadInfo keeps
 * the reader's keys from reaching the desktop while it reads; KT_CT_ReadInfo_
 * lets them through. */
KT_API int32_t KT_CT_ReadInfo(char* track1, char* track2, char* track3, int32_t waitMs);
KT_API int32_t KT_CT_ReadInfo_(char* track1, char* track2, char* track3, int32_t waitMs);

/* ---- Harvex: the resident ID card through the reader's SAM ----
 * Texts are in code page 936, NUL-terminated, trailing spaces removed; an
 * output holds twice the field's characters and the NUL (name 31, birth 17,
 * address 71, number 37, authority 31, dates 17, sex and nation 5, nation
 * name 9, additional address 61). Queries answer from the last card read
 * (reading one first when none was). kt_id_query_sexL gives -22 for a sex
 * code other than 1 or 2. */
#define KT_ID_TEXT_BYTES 256
#define KT_ID_PHOTO_BYTES 1024 /* the coded photo */
#define KT_ID_FINGERPRINT_BYTES 1024
#define KT_ID_NEW_ADDRESS_BYTES 70
#define KT_ID_SAM_ID_BYTES 16
#define KT_ID_BITMAP_ROOM 40960 /* a photo output of type 1 (the BMP file's bytes) holds this much */
KT_API int32_t kt_id_ResetID2Card(int32_t handle);
KT_API int32_t kt_id_read_card(int32_t handle, int32_t mode); /* 0 text and photo, else also fingerprints */
KT_API int32_t kt_id_query_name(int32_t handle, char* text);
KT_API int32_t kt_id_query_sex(int32_t handle, char* text);
KT_API int32_t kt_id_query_sexL(int32_t handle, char* text);
KT_API int32_t kt_id_query_folk(int32_t handle, char* text);
KT_API int32_t kt_id_query_folkL(int32_t handle, char* text);
KT_API int32_t kt_id_query_birth(int32_t handle, char* text);
KT_API int32_t kt_id_query_address(int32_t handle, char* text);
KT_API int32_t kt_id_query_number(int32_t handle, char* text);
KT_API int32_t kt_id_query_organ(int32_t handle, char* text);
KT_API int32_t kt_id_query_termbegin(int32_t handle, char* text);
KT_API int32_t kt_id_query_termend(int32_t handle, char* text);
/* type 0: the coded photo (1024 bytes); other types: the decoded photo as a BMP file's bytes */
KT_API int32_t kt_id_query_photo_data(int32_t handle, int32_t type, uint8_t* output, int32_t* length);
/* path: absolute, not ending in '/'; writes PATH-id2.wlt (type 0) and PATH-id2.bmp (type 1) */
KT_API int32_t kt_id_query_photo_file(int32_t unused, int32_t type, const char* path);
KT_API int32_t kt_id_query_newaddress(int32_t handle, char* text);
KT_API int32_t kt_id_query_IDBaseInfo_text(int32_t handle, uint8_t* output); /* 1024 bytes; returns 1024 */
KT_API int32_t kt_id_GetSAMno(int32_t handle, int32_t* length, uint8_t* output);
KT_API int32_t kt_id_GetSAMStatus(int32_t handle);
KT_API int32_t kt_id_GetFPMsg(int32_t handle, uint8_t* output, int32_t* length); /* output: 1024 bytes */

/* ---- Harvex: the published SDT interface of ID card readers ----
 * The port and the open-port switch are ignored. Results are the
 * interface's status codes. */
enum SdtStatus {
    SDT_OK = 144,
    SDT_NO_CONTENT = 145, /* the card has no additional address */
    SDT_CARD_FOUND = 159,
    SDT_FIND_FAILED = 128,
    SDT_SAM_NOT_READY = 96,
    SDT_NULL_OUTPUT = 36,
    SDT_TIMEOUT = 2,
    SDT_FAILED = 1
};
KT_API int32_t SDT_OpenPort(int32_t port);
KT_API int32_t SDT_ClosePort(int32_t port);
KT_API int32_t SDT_GetCOMBaud(int32_t port, uint32_t* baud);
KT_API int32_t SDT_SetCOMBaud(int32_t port, uint32_t current, uint32_t wanted);
KT_API int32_t SDT_SetMaxRFByte(int32_t port, uint8_t bytes, int32_t open);
KT_API int32_t SDT_SelectIDCard(int32_t port, uint8_t* serial, int32_t open);
KT_API int32_t SDT_ReadMngInfo(int32_t port, uint8_t* info, int32_t open);
KT_API int32_t SDT_StartFindIDCard(int32_t port, uint8_t* manager, int32_t open);
/* text: 256 bytes, photo: 1024 bytes, fingerprint: 1024 bytes */
KT_API int32_t SDT_ReadBaseMsg(int32_t port, uint8_t* text, uint32_t* textLength, uint8_t* photo, uint32_t* photoLength,
                               int32_t open);
KT_API int32_t SDT_ReadBaseFPMsg(int32_t port, uint8_t* text, uint32_t* textLength, uint8_t* photo,
                                 uint32_t* photoLength, uint8_t* fingerprint, uint32_t* fingerprintLength,
                                 int32_t open);
KT_API int32_t SDT_ReadNewAppMsg(int32_t port, uint8_t* output, uint32_t* length, int32_t open); /* 70 bytes */
KT_API int32_t SDT_GetSAMStatus(int32_t port, int32_t open);
KT_API int32_t SDT_ResetSAM(int32_t port, int32_t open);
KT_API int32_t SDT_GetSAMID(int32_t port, uint8_t* output, int32_t open); /* 16 bytes */
KT_API int32_t SDT_GetSAMIDToStr(int32_t port, char* text, int32_t open); /* at least 48 bytes */

/* ---- Harvex: fingerprints, forwarded to the modules Harvex carries ----
 * Arguments and results pass through unchanged (the modules give 1 for
 * success). A function whose module is not in yet, or lacks it, returns
 * -5; the initialisers (KT_ZW_Init, MPS_LIVESCAN_Init, MPS_FP_Begin) bring
 * their module in first, returning the module loader's code when it
 * refuses the module's image. Images are 256 x 360 bytes, templates 512. */
KT_API int32_t KT_ZW_Init(void);
KT_API int32_t KT_ZW_Close(void);
KT_API int32_t KT_ZW_GetErrorInfo(int32_t error, char* text); /* 256 bytes */
KT_API int32_t KT_ZW_GetFPBmpData(int32_t channel, uint8_t* bmp);
KT_API int32_t KT_ZW_GetCharFromSensor(uint8_t* feature);
KT_API int32_t KT_ZW_Match2Char(const uint8_t* feature1, const uint8_t* feature2, int32_t* score);
KT_API int32_t KT_ZW_GetCharFromBMP(const uint8_t* bmp, uint8_t* feature);
KT_API int32_t KT_ZW_MatchCharFromSensor(const uint8_t* feature, int32_t* score);

KT_API int32_t MPS_LIVESCAN_Init(void);
KT_API int32_t MPS_LIVESCAN_Close(void);
KT_API int32_t MPS_LIVESCAN_GetChannelCount(void);
KT_API int32_t MPS_LIVESCAN_SetBright(int32_t channel, int32_t bright);
KT_API int32_t MPS_LIVESCAN_SetContrast(int32_t channel, int32_t contrast);
KT_API int32_t MPS_LIVESCAN_GetBright(int32_t channel, int32_t* bright);
KT_API int32_t MPS_LIVESCAN_GetContrast(int32_t channel, int32_t* contrast);
KT_API int32_t MPS_LIVESCAN_GetMaxImageSize(int32_t channel, int32_t* width, int32_t* height);
KT_API int32_t MPS_LIVESCAN_GetCaptWindow(int32_t channel, int32_t* x, int32_t* y, int32_t* width, int32_t* height);
KT_API int32_t MPS_LIVESCAN_SetCaptWindow(int32_t channel, int32_t x, int32_t y, int32_t width, int32_t height);
KT_API int32_t MPS_LIVESCAN_Setup(void);
KT_API int32_t MPS_LIVESCAN_BeginCapture(int32_t channel);
KT_API int32_t MPS_LIVESCAN_GetFPRawData(int32_t channel, uint8_t* raw);
KT_API int32_t MPS_LIVESCAN_GetFPBmpData(int32_t channel, uint8_t* bmp);
KT_API int32_t MPS_LIVESCAN_EndCapture(int32_t channel);
KT_API int32_t MPS_LIVESCAN_GetVersion(void);
KT_API int32_t MPS_LIVESCAN_GetDesc(char* text);                     /* 1024 bytes */
KT_API int32_t MPS_LIVESCAN_GetErrorInfo(int32_t error, char* text); /* 256 bytes */
KT_API int32_t MPS_LIVESCAN_SetBufferEmpty(uint8_t* image, int32_t length);

KT_API int32_t MPS_FP_GetVersion(uint8_t* version); /* 4 bytes */
KT_API int32_t MPS_FP_Begin(void);
KT_API int32_t MPS_FP_FeatureExtract(uint8_t scannerType, uint8_t fingerCode, const uint8_t* image, uint8_t* feature);
KT_API int32_t MPS_FP_FeatureMatch(const uint8_t* feature1, const uint8_t* feature2, float* similarity);
KT_API int32_t MPS_FP_ImageMatch(const uint8_t* image, const uint8_t* feature, float* similarity);
KT_API int32_t MPS_FP_Compress(uint8_t scannerType, uint8_t enrolResult, uint8_t fingerCode, const uint8_t* image,
                               int32_t ratio, uint8_t* compressed, char* text);
KT_API int32_t MPS_FP_Decompress(const uint8_t* compressed, uint8_t* image, char* text);
KT_API int32_t MPS_FP_GetQualityScore(const uint8_t* image, uint8_t* score);
KT_API int32_t MPS_FP_GenFeatureFromEmpty1(uint8_t scannerType, uint8_t fingerCode, uint8_t* feature);
KT_API int32_t MPS_FP_GenFeatureFromEmpty2(uint8_t fingerCode, uint8_t* feature);
KT_API int32_t MPS_FP_End(void);

/* ---- conversions (Harvex's copies: every error gives -8) ---- */
KT_API int32_t kt_al_ascii_to_bcd(const char* digits, int32_t count, uint8_t* output, int32_t size);
KT_API int32_t kt_al_bcd_to_ascii(const uint8_t* bytes, int32_t count, char* output, int32_t size);
KT_API int32_t kt_al_ascii_to_hex(const char* text, int32_t count, uint8_t* output);
KT_API int32_t kt_al_hex_to_ascii(const uint8_t* bytes, int32_t count, int32_t upperCase, char* output);

/* Every export of Harvex, for tables of bound functions (X(name) each). */
/* clang-format off */
#define KT_HARVEX_EXPORTS(X)                                                                                           \
    X(ICC_Reader_Open) X(KT_Reader_Open) X(ICC_Reader_Close) X(KT_Reader_Close) X(ICC_Reader_GetLastError)             \
    X(KT_Reader_GetLastError) X(ICC_Reader_Version) X(KT_Reader_Version) X(KT_Reader_GetVersionID)                     \
    X(KT_Reader_GetUserInfo) X(KT_Reader_UpdateUserInfo) X(KT_Reader_UpdateVersionID) X(ICC_Reader_Resyn)              \
    X(KT_Reader_AutoRecognition) X(KT_GetTerminalState) X(KT_Reader_STest) X(kt_dev_beep) X(kt_dev_led)                \
    X(ICC_Reader_Reset) X(                               KT_Reader_Reset) X(KT_Reader_Reset_bBeep)                     \
    X(ICC_Reader_Application) X(KT_Reader_Application) X(ICC_Reader_PowerOff) X(KT_Reader_PowerOff)                    \
    X(ICC_Reader_InsertCard) X(ICC_Reader_RemoveCard) X(                           ICC_Reader_Application_)            \
    X(ICC_Reader_GetStatus) X(ICC_Reader_Abort) X(kt_CardMifare_Reset) X(kt_CardMifare_GetUID)                         \
    X(kt_CardMifare_Authentication) X(kt_CardMifare_ReadBlock)                                                         \
    X(                                       kt_CardMifare_WriteBlock) X(kt_CardMifare_Increment)                      \
    X(kt_CardMifare_Decrement) X(kt_CardMifare_Copy) X(kt_sle_reset_card) X(kt_sle4442_read_card)                      \
    X(kt_sle4428_read_card) X(kt_THM07AC_ESAM_Reset) X(kt_THM07AC_ESAM_MACWithKeyIndex)                                \
    X(kt_THM07AC_ESAM_EncryptWithKeyIndex) X(kt_THM07AC_ESAM_DecryptWithKeyIndex)                                      \
    X(kt_THM07AC_ESAM_EncryptWithKeyData) X(kt_THM07AC_ESAM_DecryptWithKeyData) X(kt_DeviceTest_SelectSlot)            \
    X(kt_DeviceTest_GetCurrSlot) X(kt_DeviceTest_Reset) X(kt_DeviceTest_SendAndRecv) X(kt_DeviceTest_PowerOnOrOff)     \
    X(kt_DeviceTest_SetLedAndBuzzer) X(kt_DeviceTest_RF) X(KT_DeviceTest_ResetSAM1) X(KT_CT_ReadInfo)                  \
    X(KT_CT_ReadInfo_) X(kt_al_ascii_to_bcd) X(kt_al_bcd_to_ascii) X(kt_al_ascii_to_hex) X(kt_al_hex_to_ascii)         \
    KT_HARVEX_ID_EXPORTS(X)
/* clang-format on */

/* clang-format off */
#define KT_HARVEX_ID_EXPORTS(X)                                                                                        \
    X(kt_id_ResetID2Card) X(kt_id_read_card) X(kt_id_query_name) X(kt_id_query_sex) X(kt_id_query_sexL)                \
    X(kt_id_query_folk) X(kt_id_query_folkL) X(kt_id_query_birth) X(kt_id_query_address) X(kt_id_query_number)         \
    X(kt_id_query_organ) X(kt_id_query_termbegin) X(kt_id_query_termend) X(kt_id_query_photo_data)                     \
    X(kt_id_query_photo_file) X(kt_id_query_newaddress) X(kt_id_query_IDBaseInfo_text) X(kt_id_GetSAMno)               \
    X(kt_id_GetSAMStatus) X(kt_id_GetFPMsg) X(SDT_OpenPort) X(SDT_ClosePort) X(SDT_GetCOMBaud) X(SDT_SetCOMBaud)       \
    X(SDT_SetMaxRFByte) X(SDT_SelectIDCard) X(SDT_ReadMngInfo) X(SDT_StartFindIDCard) X(SDT_ReadBaseMsg)               \
    X(SDT_ReadBaseFPMsg) X(SDT_ReadNewAppMsg) X(SDT_GetSAMStatus) X(SDT_ResetSAM) X(SDT_GetSAMID) X(SDT_GetSAMIDToStr) \
    KT_HARVEX_FINGERPRINT_EXPORTS(X)
/* clang-format on */

/* The fingerprint exports: the module they forward to, and its function's name. */
/* clang-format off */
#define KT_HARVEX_FINGERPRINT_EXPORTS(X)                                                                               \
    KT_HARVEX_SENSOR_EXPORTS(X) KT_HARVEX_CAPTURE_EXPORTS(X) KT_HARVEX_ALGORITHM_EXPORTS(X)
/* clang-format on */
/* KT_HARVEX_SENSOR_EXPORTS, KT_HARVEX_CAPTURE_EXPORTS, KT_HARVEX_ALGORITHM_EXPORTS: KT915P03_Exports.h */

/* ---- Pellora: the reader connection (Pellora binds Harvex and opens its reader) ---- */
#define KT_PELLORA_NO_HARVEX (-1)               /* Harvex could not be bound */
#define KT_PELLORA_READER_FAILED (-30001)       /* Harvex opened or closed no reader */
KT_API int32_t kt_reader_open(void);            /* the reader handle (above 0), or one of the two codes */
KT_API int32_t kt_reader_close(int32_t handle); /* 0, or KT_PELLORA_READER_FAILED */
KT_API int32_t KT_WSB_OpenDevice(void);
KT_API int32_t KT_WSB_CloseDevice(int32_t handle, int32_t unused);

/* ---- Pellora: the social-security card (contactless slot 4) ----
 * A find must come first. The readers' outputs may be null; each other
 * holds 2400 bytes, zeroed by the caller. Issuers: identification code,
 * type, version, serial number, issue date, valid until (hexadecimal text)
 * and the card number (its bytes). Cardholder: social-security number,
 * name, name extension (bytes, code page 936), sex and nationality (names
 * in code page 936), place of birth (bytes), date of birth (hexadecimal
 * text). Results: 0, -99 (no reader, or a status word other than 90 00),
 * or Harvex's code. Pellora's kt_al_ conversions (the facade's) give the
 * codes of their own: -11 to -14 for arguments, -101 and -102. */
KT_API int32_t kt_rf_sb_FindCard(int32_t psamSlot); /* 0: no PSAM */
KT_API int32_t kt_rf_sb_ReadCardIssuers(char* output1, char* output2, char* output3, char* output4, char* output5,
                                        char* output6, char* output7);
KT_API int32_t kt_rf_sb_ReadCardholder(char* output1, char* output2, char* output3, char* output4, char* output5,
                                       char* output6, char* output7);
/* The fingerprint file (EF07) and the photo file (EF08) as upper-case
 * hexadecimal text, NUL-terminated, without their first two bytes (the
 * length): one READ BINARY, so at most 254 bytes of the file (an output of
 * 1000 bytes holds any answer). The photo is given by the card only after
 * the PSAM of the find's slot answered the card's random number (-99
 * otherwise). */
KT_API int32_t kt_rf_sb_ReadFingerprint(char* output);
KT_API int32_t kt_rf_sb_ReadPhoto(char* output);

/* ---- Pellora: the terminal PSAM (commands on slot 1) ----
 * errorText: at least 20 bytes, never null; a short message in code page
 * 936 on a parameter error (-8), a failed reset (-11) or read (-5). Other
 * results: -66 a file not selected, -67 the PIN rejected (63 Cx included,
 * x to *triesLeft; never tried again by itself), -64 no digest, -63 no
 * signature. A PIN is 1 to 16 decimal digits. */
KT_API int32_t kt_rf_SAM_Reset(int32_t handle, int32_t slot, uint8_t* atr, char* errorText); /* slot 1 to 3 */
KT_API int32_t kt_rf_SAM_VerifyPIN(int32_t handle, const char* pin, uint8_t* triesLeft, char* errorText);
KT_API int32_t kt_rf_SAM_ChangePIN(int32_t handle, const char* oldPin, const char* newPin, char* errorText);
KT_API int32_t KT_DC_ChangePIN(int32_t handle, const char* oldPin, const char* newPin, char* errorText);
/* outputs: 14, 6, 25, 180 and 190 bytes */
KT_API int32_t kt_rf_SAM_Public(int32_t handle, uint8_t* output, char* errorText);
KT_API int32_t kt_rf_SAM_Terminal(int32_t handle, uint8_t* output, char* errorText);
KT_API int32_t kt_rf_SAM_PublicApp(int32_t handle, uint8_t* output, char* errorText);
KT_API int32_t kt_rf_SAM_OrgCertificate(int32_t handle, uint8_t* output, char* errorText);
KT_API int32_t kt_rf_SAM_Certificate(int32_t handle, uint8_t* output, char* errorText);
KT_API int32_t KT_DC_RSAMPublic(int32_t handle, uint8_t* output, char* errorText);
KT_API int32_t KT_DC_RSAMTerminal(int32_t handle, uint8_t* output, char* errorText);
KT_API int32_t KT_DC_RSAMPublicApp(int32_t handle, uint8_t* output, char* errorText);
KT_API int32_t KT_DC_RSAMOrgCertificate(int32_t handle, uint8_t* output, char* errorText);
KT_API int32_t KT_DC_RSAMCertificate(int32_t handle, uint8_t* output, char* errorText);
/* digest: 32 bytes; signature: 64 bytes (r and s) */
KT_API int32_t kt_rf_SAM_SM3Digest(int32_t handle, const uint8_t* data, int32_t length, uint8_t* digest,
                                   int32_t* digestLength, char* errorText);
KT_API int32_t kt_rf_SAM_SM2SignHash(int32_t handle, const uint8_t* hash, int32_t hashLength, uint8_t* signature,
                                     int32_t* signatureLength, char* errorText);
KT_API int32_t kt_rf_VerifyPINSAM1(int32_t unused, const char* pin, int32_t length);
KT_API int32_t kt_rf_ResetSAM1AndVerifyPIN(int32_t unused, const char* pin,
                                           int32_t length); /* pin null: the stored one */
/* The same in hexadecimal text (outputs lower case; the low byte of *length
 * receives the text's length: 64 for a digest, 128 for a signature). */
KT_API int32_t KT_WSB_VerifyPIN(int32_t handle, int32_t slot, const char* pin, uint8_t* triesLeft, char* errorText);
KT_API int32_t KT_WSB_SM3Digest(int32_t handle, const char* dataText, int32_t characters, char* digestText,
                                int32_t* length, char* errorText);
KT_API int32_t KT_WSB_SM2SignHash(int32_t handle, const char* hashText, int32_t characters, char* signatureText,
                                  int32_t* length, char* errorText);
/* An APDU of commandLength bytes (as 2 x commandLength digits) to a slot;
 * the answer and status word as lower-case text (at most 8000 digits and a
 * NUL), *responseLength its digits; Harvex's result. */
KT_API int32_t KT_WSB_SendAPDU(int32_t handle, int32_t slot, const char* commandText, int32_t commandLength,
                               char* responseText, int32_t* responseLength);
/* A slot's answer to reset as lower-case text, *length its digits;
 * Harvex's result. Slot 0, the health card's: found as version 4 is, 0, or
 * KT_PELLORA_NO_HEALTH_CARD. */
#define KT_PELLORA_NO_HEALTH_CARD (-201)
KT_API int32_t KT_WSB_PowerOn(int32_t handle, int32_t slot, char* atrText, int32_t* length, int32_t unused);
KT_API int32_t KT_DC_PowerOff(int32_t handle, int32_t slot);
KT_API int32_t KT_DC_Get_Version(int32_t unused1, int32_t* version, int32_t unused2); /* "1.6"; 6 for null */

/* ---- Pellora: the resident health card (contact slot 0) ----
 * Finds: 0 when a card was found, else KT_PELLORA_NO_HEALTH_CARD; versions
 * 1 and 2 by kt_rf_yl_cpu_find_cardB, 4 by kt_rf_yl_cpu_find_card. The
 * answer to reset (output of at least 60 bytes) returns its length. A path
 * is the file identifiers, two bytes each, from 3F00; a read returns the
 * bytes copied (size 0: up to 5000), a write 0; or the card's codes. */
KT_API int32_t kt_rf_yl_cpu_find_card(int32_t unused);
KT_API int32_t kt_rf_yl_cpu_find_cardB(int32_t unused);
KT_API int32_t kt_rf_cup_yl_GetCardVersion(void); /* 1, 2, 4, -1, -201; -9991 before any find */
KT_API int32_t kt_rf_yl_cpu_card_restinfo(uint8_t* output);
/* The 16-byte card identifier (version-4 find first): -11 null output,
 * -201 no card, -211 none derived. */
KT_API int32_t kt_rf_cpu_yl_GetCardUid(int32_t handle, uint8_t* output, int32_t* length);
KT_API int32_t GetCardRestInfo(uint8_t* output);
KT_API int32_t kt_rf_yl_cpu_read_ef(const uint8_t* path, int32_t pathLength, int32_t handle, int32_t record,
                                    uint8_t* output, int32_t size);
KT_API int32_t kt_rf_yl_cpu_write_ef(const uint8_t* path, int32_t pathLength, int32_t handle, int32_t record,
                                     const uint8_t* data, int32_t length);
/* The files' exports (the card versions each serves: -6 or -10000 on
 * others): readers return the bytes copied, writers 0. */
KT_API int32_t kt_rf_cpu_yl_read_cardInfo(int32_t handle, uint8_t* output, int32_t size);
KT_API int32_t kt_rf_cpu_yl_write_cardInfo(int32_t handle, const uint8_t* data, int32_t length);
KT_API int32_t kt_rf_yl_cpu_read_issuingOrg(int32_t handle, int32_t record, uint8_t* output, int32_t size);
KT_API int32_t kt_rf_yl_cpu_write_issuingOrg(int32_t handle, int32_t record, const uint8_t* data, int32_t length);
KT_API int32_t kt_rf_yl_cpu_read_demographicInfo1(int32_t handle, int32_t record, uint8_t* output, int32_t size);
KT_API int32_t kt_rf_yl_cpu_write_demographicInfo1(int32_t handle, int32_t record, const uint8_t* data, int32_t length);
KT_API int32_t kt_rf_yl_cpu_read_hospital(int32_t handle, int32_t record, uint8_t* output, int32_t size);
KT_API int32_t kt_rf_yl_cpu_write_hospital(int32_t handle, int32_t record, const uint8_t* data, int32_t length);
KT_API int32_t kt_rf_cpu_yl_read_PayInfoFile(int32_t handle, int32_t record, uint8_t* output, int32_t size);
KT_API int32_t kt_rf_cpu_yl_write_PayInfoFile(int32_t handle, int32_t record, const uint8_t* data, int32_t length);
KT_API int32_t kt_rf_cpu_yl_read_FingerprintFile(int32_t handle, uint8_t* output, int32_t size);
KT_API int32_t kt_rf_cpu_yl_write_FingerprintFile(int32_t handle, const uint8_t* data, int32_t length);
KT_API int32_t kt_rf_yl_cpu_read_illNum(int32_t handle, int32_t record, uint8_t* output, int32_t size);
KT_API int32_t kt_rf_yl_cpu_write_illNum(int32_t handle, const uint8_t* data, int32_t length);
KT_API int32_t kt_rf_yl_cpu_read_address(int32_t handle, int32_t record, uint8_t* output, int32_t size);
KT_API int32_t kt_rf_yl_cpu_write_address(int32_t handle, int32_t record, const uint8_t* data, int32_t length);
KT_API int32_t kt_rf_yl_cpu_read_linkman(int32_t handle, int32_t record, uint8_t* output, int32_t size);
KT_API int32_t kt_rf_yl_cpu_write_linkman(int32_t handle, int32_t record, const uint8_t* data, int32_t length);
KT_API int32_t kt_rf_yl_cpu_read_demographicInfo2(int32_t handle, int32_t record, uint8_t* output, int32_t size);
KT_API int32_t kt_rf_yl_cpu_write_demographicInfo2(int32_t handle, int32_t record, const uint8_t* data, int32_t length);
KT_API int32_t kt_rf_yl_cpu_read_idcardInfo(int32_t handle, int32_t record, uint8_t* output, int32_t size);
KT_API int32_t kt_rf_yl_cpu_write_idcardInfo(int32_t handle, int32_t record, const uint8_t* data, int32_t length);
KT_API int32_t kt_rf_yl_cpu_read_BiometricIdentifier(int32_t handle, int32_t record, uint8_t* output, int32_t size);
KT_API int32_t kt_rf_yl_cpu_write_BiometricIdentifier(int32_t handle, int32_t record, const uint8_t* data,
                                                      int32_t length);
KT_API int32_t kt_rf_yl_cpu_read_SpecialIdentifier(int32_t handle, uint8_t* output, int32_t size);
KT_API int32_t kt_rf_yl_cpu_write_SpecialIdentifier(int32_t handle, const uint8_t* data, int32_t length);
KT_API int32_t kt_rf_yl_cpu_read_AllergicReaction(int32_t handle, int32_t record, uint8_t* output, int32_t size);
KT_API int32_t kt_rf_yl_cpu_write_AllergicReaction(int32_t handle, const uint8_t* data, int32_t length);
KT_API int32_t kt_rf_yl_cpu_read_Immunization(int32_t handle, int32_t record, uint8_t* output, int32_t size);
KT_API int32_t kt_rf_yl_cpu_write_Immunization(int32_t handle, const uint8_t* data, int32_t length);
KT_API int32_t kt_rf_yl_cpu_read_HospitalEffectiveSign(int32_t handle, int32_t record, uint8_t* output, int32_t size);
KT_API int32_t kt_rf_yl_cpu_write_HospitalEffectiveSign(int32_t handle, int32_t record, const uint8_t* data,
                                                        int32_t length);
KT_API int32_t kt_rf_yl_cpu_read_OutpatientServiceEffectiveSign(int32_t handle, int32_t record, uint8_t* output,
                                                                int32_t size);
KT_API int32_t kt_rf_yl_cpu_write_OutpatientServiceEffectiveSign(int32_t handle, int32_t record, const uint8_t* data,
                                                                 int32_t length);
KT_API int32_t kt_rf_cpu_yl_read_HospitalInformation1(int32_t handle, int32_t record, uint8_t* output, int32_t size);
KT_API int32_t kt_rf_cpu_yl_write_HospitalInformation1(int32_t handle, int32_t record, const uint8_t* data,
                                                       int32_t length);
KT_API int32_t kt_rf_cpu_yl_read_HospitalInformation2(int32_t handle, int32_t record, uint8_t* output, int32_t size);
KT_API int32_t kt_rf_cpu_yl_write_HospitalInformation2(int32_t handle, int32_t record, const uint8_t* data,
                                                       int32_t length);
KT_API int32_t kt_rf_cpu_yl_read_HospitalInformation3(int32_t handle, int32_t record, uint8_t* output, int32_t size);
KT_API int32_t kt_rf_cpu_yl_write_HospitalInformation3(int32_t handle, int32_t record, const uint8_t* data,
                                                       int32_t length);
KT_API int32_t kt_rf_cpu_yl_read_HospitalInformation4(int32_t handle, int32_t record, uint8_t* output, int32_t size);
KT_API int32_t kt_rf_cpu_yl_write_HospitalInformation4(int32_t handle, int32_t record, const uint8_t* data,
                                                       int32_t length);
KT_API int32_t kt_rf_cpu_yl_read_HospitalInformation5(int32_t handle, int32_t record, uint8_t* output, int32_t size);
KT_API int32_t kt_rf_cpu_yl_write_HospitalInformation5(int32_t handle, int32_t record, const uint8_t* data,
                                                       int32_t length);
KT_API int32_t kt_rf_cpu_yl_read_OutpatientServiceInformation1(int32_t handle, int32_t record, uint8_t* output,
                                                               int32_t size);
KT_API int32_t kt_rf_cpu_yl_write_OutpatientServiceInformation1(int32_t handle, int32_t record, const uint8_t* data,
                                                                int32_t length);
KT_API int32_t kt_rf_cpu_yl_read_OutpatientServiceInformation2(int32_t handle, int32_t record, uint8_t* output,
                                                               int32_t size);
KT_API int32_t kt_rf_cpu_yl_write_OutpatientServiceInformation2(int32_t handle, int32_t record, const uint8_t* data,
                                                                int32_t length);
KT_API int32_t kt_rf_cpu_yl_read_OutpatientServiceInformation3(int32_t handle, int32_t record, uint8_t* output,
                                                               int32_t size);
KT_API int32_t kt_rf_cpu_yl_write_OutpatientServiceInformation3(int32_t handle, int32_t record, const uint8_t* data,
                                                                int32_t length);
KT_API int32_t kt_rf_cpu_yl_read_OutpatientServiceInformation4(int32_t handle, int32_t record, uint8_t* output,
                                                               int32_t size);
KT_API int32_t kt_rf_cpu_yl_write_OutpatientServiceInformation4(int32_t handle, int32_t record, const uint8_t* data,
                                                                int32_t length);
KT_API int32_t kt_rf_cpu_yl_read_OutpatientExpenses(int32_t handle, int32_t record, uint8_t* output, int32_t size);
KT_API int32_t kt_rf_cpu_yl_write_OutpatientExpenses(int32_t handle, int32_t record, const uint8_t* data,
                                                     int32_t length);
/* The binary photo file: at most 3072 bytes written (-13 otherwise), stored
 * after its length (two bytes, high first) and filled with FF to 3074. */
KT_API int32_t kt_rf_cpu_yl_read_Binaryphoto(int32_t handle, uint8_t* output, int32_t size);
KT_API int32_t kt_rf_cpu_yl_write_Binaryphoto(int32_t handle, const uint8_t* data, int32_t length);
/* The photo through the codec module (libWebP.so): the image file named by
 * the first nameLength bytes (at most 4095, up to a zero byte) coded into
 * the photo file, or the stored photo decoded into it. 0; -11 bad handle
 * (write), -12 null name, -13 bad name length, -205 no photo stored,
 * -208/-209/-212 coding failed, -213..-217 decoding failed, -30005 no codec. */
KT_API int32_t kt_rf_cpu_yl_read_photo(int32_t handle, const char* imageFile, int32_t nameLength);
KT_API int32_t kt_rf_cpu_yl_write_photo(int32_t handle, const char* imageFile, int32_t nameLength);
/* A record of the effective-sign files erased (-210 on failure) or rewritten (-206). */
KT_API int32_t kt_rf_yl_cpu_EraseRecord_HospitalEffectiveSign(int32_t handle, int32_t record);
KT_API int32_t kt_rf_yl_cpu_RewriteRecord_HospitalEffectiveSign(int32_t handle, int32_t record);
KT_API int32_t kt_rf_yl_cpu_EraseRecord_OutpatientServiceEffectiveSign(int32_t handle, int32_t record);
KT_API int32_t kt_rf_yl_cpu_RewriteRecord_OutpatientServiceEffectiveSign(int32_t handle, int32_t record);
/* Locks (version-4 cards; -9992 on others): an application blocked with
 * the given P2 or unblocked, or the card blocked for good. */
KT_API int32_t kt_rf_cpu_yl_AppcationLock_ddf1(int32_t handle, int32_t p2);
KT_API int32_t kt_rf_cpu_yl_AppcationLock_df01(int32_t handle, int32_t p2);
KT_API int32_t kt_rf_cpu_yl_AppcationLock_df02(int32_t handle, int32_t p2);
KT_API int32_t kt_rf_cpu_yl_AppcationLock_df03(int32_t handle, int32_t p2);
KT_API int32_t kt_rf_cpu_yl_AppcationUnLock_ddf1(int32_t handle);
KT_API int32_t kt_rf_cpu_yl_AppcationUnLock_df01(int32_t handle);
KT_API int32_t kt_rf_cpu_yl_AppcationUnLock_df02(int32_t handle);
KT_API int32_t kt_rf_cpu_yl_AppcationUnLock_df03(int32_t handle);
KT_API int32_t kt_rf_cpu_yl_CardLock(int32_t handle);

/* ---- Pellora: the health card's cardholder files item by item ----
 * One item a record: readers give each record's item (text, or lower-case
 * hexadecimal digits) to its output, null outputs skipped, a failure of
 * record 1 returned, later ones leaving their output empty; writers write
 * the non-empty inputs (text zero-filled and cut to its length, digits two
 * a byte), return record 1's failure, or -99 with "写入失败：" and the
 * failed records' labels in errorText. Outputs (no terminating zero) at most: */
#define KT_WSB_ITEM_TEXT_BYTES 512   /* an item (a record of 256 bytes as hexadecimal digits) */
#define KT_WSB_ERROR_TEXT_BYTES 160  /* a writer's error text */
#define KT_WSB_PHOTO_TEXT_BYTES 6148 /* the photo file as hexadecimal digits */
KT_API int32_t KT_WSB_RDDF1EF05(int32_t handle, char* o1, char* o2, char* o3, char* o4, char* o5, char* o6, char* o7,
                                char* o8, char* o9, char* o10, int32_t unused);
KT_API int32_t KT_WSB_RDDF1EF06(int32_t handle, char* o1, char* o2, char* o3, char* o4, char* o5, int32_t unused);
KT_API int32_t KT_WSB_RDDF1EF07(int32_t handle, char* photoText, int32_t unused);
/* buffer: the photo's length (two bytes, low first), the photo (at most 3072 bytes) */
KT_API int32_t KT_WSB_WDDF1EF07(int32_t handle, const uint8_t* buffer, char* errorText);
KT_API int32_t KT_WSB_RDDF1EF08(int32_t handle, char* o1, char* o2, char* o3, char* o4, char* o5, char* o6,
                                int32_t unused);
KT_API int32_t KT_WSB_WDDF1EF08(int32_t handle, const char* i1, const char* i2, const char* i3, const char* i4,
                                const char* i5, const char* i6, char* errorText);
KT_API int32_t KT_WSB_RDF01EF05(int32_t handle, char* o1, char* o2, char* o3, char* o4, int32_t unused);
KT_API int32_t KT_WSB_WDF01EF05(int32_t handle, const char* i1, const char* i2, const char* i3, const char* i4,
                                char* errorText);
KT_API int32_t KT_WSB_RDF01EF06(int32_t handle, char* o1, char* o2, char* o3, char* o4, char* o5, char* o6, char* o7,
                                char* o8, char* o9, int32_t unused);
KT_API int32_t KT_WSB_WDF01EF06(int32_t handle, const char* i1, const char* i2, const char* i3, const char* i4,
                                const char* i5, const char* i6, const char* i7, const char* i8, const char* i9,
                                char* errorText);
KT_API int32_t KT_WSB_RDF01EF07(int32_t handle, char* o1, char* o2, char* o3, int32_t unused);
KT_API int32_t KT_WSB_WDF01EF07(int32_t handle, const char* i1, const char* i2, const char* i3, char* errorText);
KT_API int32_t KT_WSB_RDF01EF08(int32_t handle, char* o1, char* o2, char* o3, char* o4, int32_t unused);
KT_API int32_t KT_WSB_WDF01EF08(int32_t handle, const char* i1, const char* i2, const char* i3, const char* i4,
                                char* errorText);
KT_API int32_t KT_WSB_RDF02EF05(int32_t handle, char* o1, char* o2, char* o3, char* o4, char* o5, char* o6, char* o7,
                                char* o8, char* o9, char* o10, char* o11, char* o12, char* o13, char* o14, char* o15,
                                int32_t unused);
KT_API int32_t KT_WSB_WDF02EF05(int32_t handle, const char* i1, const char* i2, const char* i3, const char* i4,
                                const char* i5, const char* i6, const char* i7, const char* i8, const char* i9,
                                const char* i10, const char* i11, const char* i12, const char* i13, const char* i14,
                                const char* i15, char* errorText);
KT_API int32_t KT_WSB_RDF02EF06(int32_t handle, char* digitsText, int32_t unused);
KT_API int32_t KT_WSB_WDF02EF06(int32_t handle, const char* digits, char* errorText);
/* Allergies: 20 bytes and 100 bytes as stored; immunisations: 20 bytes as
 * stored and 4 bytes as 8 hexadecimal digits. -205 when nothing was read. */
KT_API int32_t KT_WSB_RDF02EF07(int32_t handle, int32_t record, uint8_t* name, uint8_t* text, int32_t unused);
KT_API int32_t KT_WSB_WDF02EF07(int32_t handle, const char* name, const char* text, int32_t unused);
KT_API int32_t KT_WSB_RDF02EF08(int32_t handle, int32_t record, uint8_t* name, char* digits, int32_t unused);
KT_API int32_t KT_WSB_WDF02EF08(int32_t handle, const char* name, const char* digits, int32_t unused);
/* The effective signs the card's version has, as hexadecimal digits; rewritten and erased. */
KT_API int32_t KT_WSB_RDF03EF05(int32_t handle, char* o1, char* o2, char* o3, int32_t unused);
KT_API int32_t KT_WSB_RDF03EF06(int32_t handle, char* o1, char* o2, char* o3, char* o4, char* o5, int32_t unused);
KT_API int32_t KT_WSB_WDF03EF05(int32_t handle, int32_t record, int32_t unused);
KT_API int32_t KT_WSB_WDF03EF06(int32_t handle, int32_t record, int32_t unused);
KT_API int32_t KT_WSB_EDF03EF05(int32_t unused1, int32_t record, int32_t unused2);
KT_API int32_t KT_WSB_EDF03EF06(int32_t unused1, int32_t record, int32_t unused2);

/* ---- Pellora: the health card's treatment records (DF03) ----
 * Exchange text: items of the item number (first item number plus the
 * entry, three digits; the first item number 0 to 999 minus the last
 * entry, else -8), the value's length (four digits), the value (text
 * fields as stored, the others as lower-case hexadecimal digits; on input
 * hexadecimal digits packed two a byte) and the spacer ("|" unless set).
 * Outputs are written without a terminating zero into the caller's
 * zero-filled buffer, at most: */
#define KT_DC_HOSPITAL_TEXT_BYTES 3567   /* a hospital-stay record's exchange text, all 149 items */
#define KT_DC_OUTPATIENT_TEXT_BYTES 5167 /* an outpatient record's, all 172 items */
#define KT_DC_FIELD_TEXT_BYTES 380       /* one field's value (the longest field as hexadecimal digits) */
/* Record r (1 to 3 hospital stays, 1 to 5 outpatient visits): the bytes
 * read or a code; RSign: all items, then the record's effective sign
 * erased (its result). Written: signed through the PSAM on version 4, the
 * effective sign erased first and rewritten after. -8 for a bad record,
 * item, length, spacer or a text longer than the longest exchange text. */
KT_API int32_t KT_DC_RDF03EE00(int32_t handle, int32_t record, char* output, int32_t unused, int32_t firstItem);
KT_API int32_t KT_DC_RSign_DF03EE00(int32_t handle, int32_t record, char* output, int32_t unused, int32_t firstItem);
KT_API int32_t KT_DC_WDF03EE00(int32_t handle, int32_t record, const char* text, char* errorText, int32_t firstItem);
KT_API int32_t KT_DC_RDF03ED00(int32_t handle, int32_t record, char* output, int32_t unused, int32_t firstItem);
KT_API int32_t KT_DC_RSign_DF03ED00(int32_t handle, int32_t record, char* output, int32_t unused, int32_t firstItem);
KT_API int32_t KT_DC_WDF03ED00(int32_t handle, int32_t record, const char* text, char* errorText, int32_t firstItem);
/* One item's value: items 64 to 210 hospital stays, 213 to 382 outpatient
 * visits, each less its base giving an entry of the record (else -8). */
KT_API int32_t KT_DC_RDF03EDEE_Item(int32_t handle, int32_t record, int32_t item, char* output, int32_t unused,
                                    int32_t hospitalBase, int32_t outpatientBase);
KT_API int32_t KT_DC_SetSpacer(const char* spacer);
/* A field by its offset in the record (a field's start, else -8), length
 * (at most the field's) and form (1 text, 2 and 3 hexadecimal digits). */
KT_API int32_t KT_WSB_RDF03EE00(int32_t handle, int32_t file, char* output, int32_t offset, int32_t length,
                                int32_t form, int32_t unused);
KT_API int32_t KT_WSB_WDF03EE00(int32_t handle, int32_t file, const char* input, int32_t offset, int32_t length,
                                int32_t form, int32_t unused);
KT_API int32_t KT_WSB_RDF03ED00(int32_t handle, int32_t file, char* output, int32_t offset, int32_t length,
                                int32_t form, int32_t unused);
KT_API int32_t KT_WSB_WDF03ED00(int32_t handle, int32_t file, const char* input, int32_t offset, int32_t length,
                                int32_t form, int32_t unused);

/* ---- KT915P03: the facade that carries Harvex and Pellora ----
 * Every export of the facade forwards its call, arguments and result
 * unchanged, to the function of the same name in Harvex or in Pellora. It
 * adds two results of its own: */
#define KT_FACADE_NOT_LOADED (-99999)  /* Harvex or Pellora could not be brought in */
#define KT_FACADE_NO_FUNCTION (-99998) /* the library has no function of that name */

#ifdef __cplusplus
}
#endif

#endif  // VELM_KT915P03_SDK_INCLUDE_KT915P03_SDK_H
