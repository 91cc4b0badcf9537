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
#ifndef VELM_KT915P03_SDK_H
#define VELM_KT915P03_SDK_H

#include <stdint.h>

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
    KT_IO_FAILED = -1,          /* a report could not be written or read; the device was closed */
    KT_NO_DEVICE = -2,          /* no open device */
    KT_TIMEOUT = -3,            /* a report did not come within 1 s */
    KT_WAIT_FAILED = -4,        /* waiting failed; a status word was not 90 00 where one is required */
    KT_FAILED = -5,             /* no reader found or opened; a report not sent whole; an error status */
    KT_BAD_ARGUMENT = -8,       /* bad argument, or not the open reader's handle */
    KT_NO_BUFFER = -11,         /* magnetic stripe: a track output is missing; also the status 70 30 */
    KT_SHORT_REPORT = -22,      /* an input report did not carry 32 bytes */
    KT_NO_ANSWER = -100,        /* no complete answer within the answer deadline */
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
KT_API int32_t ICC_Reader_Version(char *text);
KT_API int32_t KT_Reader_Version(char *text);
KT_API int32_t KT_Reader_GetVersionID(uint8_t index, uint8_t *output);
KT_API int32_t KT_Reader_GetUserInfo(uint8_t index, uint8_t *output);
KT_API int32_t KT_Reader_UpdateUserInfo(uint8_t index, const char *text); /* the first 40 bytes */
KT_API int32_t KT_Reader_UpdateVersionID(int32_t unused1, int32_t unused2);
KT_API int32_t ICC_Reader_Resyn(int32_t unused1, int32_t unused2);
KT_API int32_t KT_Reader_AutoRecognition(void); /* the recognised card type, or -5 */
/* state: 3 bytes, FF for each faulty module; text: null, or a zeroed buffer of 64 bytes */
KT_API int32_t KT_GetTerminalState(int32_t handle, uint8_t *state, char *text);
KT_API int32_t KT_Reader_STest(void); /* 1 control way, 2 interrupt way, or a probe error */
KT_API int32_t kt_dev_beep(int32_t handle, int32_t valueA, int32_t valueB);
KT_API int32_t kt_dev_led(int32_t handle, int32_t led, int32_t colour, int32_t valueA, int32_t valueB);
/* kt_lib_version: Harvex and Pellora each export their own, with different
 * arguments (Harvex: int32_t kt_lib_version(char out[5]), writing "V1.6");
 * bind it by name from the library meant. */

/* ---- Harvex: contact and contactless cards ---- */
KT_API int32_t ICC_Reader_Reset(int32_t handle, int32_t slot, uint8_t *atr, int32_t *atrLength);
KT_API int32_t KT_Reader_Reset(int32_t handle, const uint8_t *slotAndType, uint8_t *atr, int32_t *atrLength);
KT_API int32_t KT_Reader_Reset_bBeep(int32_t handle, const uint8_t *slotAndType, uint8_t *atr,
                                     int32_t *atrLength, int32_t errorSignal);
KT_API int32_t ICC_Reader_Application(int32_t handle, int32_t slot, int32_t length, const uint8_t *command,
                                      uint8_t *response, int32_t *responseLength);
KT_API int32_t KT_Reader_Application(int32_t handle, const uint8_t *slotAndType, int32_t length,
                                     const uint8_t *command, uint8_t *response, int32_t *responseLength);
KT_API int32_t ICC_Reader_PowerOff(int32_t handle, int32_t slot);
KT_API int32_t KT_Reader_PowerOff(int32_t handle, int32_t slot);
/* cardType 2: slot 4, 3: slot 1. Results: the ATR (response) length, or an error. */
KT_API int32_t ICC_Reader_InsertCard(int32_t handle, int32_t cardType, int32_t unused, int32_t waitTime,
                                     uint8_t *atr);
KT_API int32_t ICC_Reader_RemoveCard(int32_t handle, int32_t cardType, int32_t waitTime);
KT_API int32_t ICC_Reader_Application_(int32_t handle, int32_t cardType, int32_t length, const uint8_t *command,
                                       uint8_t *response);
KT_API int32_t ICC_Reader_GetStatus(int32_t unused1, int32_t unused2, int32_t unused3);
KT_API int32_t ICC_Reader_Abort(int32_t unused);

/* ---- Harvex: Mifare Classic 1K (card type 0x15, slot 0) ---- */
KT_API int32_t kt_CardMifare_Reset(int32_t handle);
KT_API int32_t kt_CardMifare_GetUID(int32_t handle, char *uid); /* 8 hexadecimal digits and a NUL */
KT_API int32_t kt_CardMifare_Authentication(int32_t handle, int32_t keyType, int32_t block, const uint8_t *key);
KT_API int32_t kt_CardMifare_ReadBlock(int32_t handle, int32_t block, uint8_t *data);        /* 16 bytes */
KT_API int32_t kt_CardMifare_WriteBlock(int32_t handle, int32_t block, const uint8_t *data); /* 16 bytes */
KT_API int32_t kt_CardMifare_Increment(int32_t handle, int32_t block, uint32_t value);
KT_API int32_t kt_CardMifare_Decrement(int32_t handle, int32_t block, uint32_t value);
KT_API int32_t kt_CardMifare_Copy(int32_t handle, int32_t fromBlock, int32_t toBlock);

/* ---- Harvex: SLE4442 and SLE4428 memory cards ---- */
KT_API int32_t kt_sle_reset_card(int32_t handle, int32_t slot, uint8_t *atr, int32_t *atrLength);
/* output holds `length` bytes; no more is written whatever the card answers */
KT_API int32_t kt_sle4442_read_card(int32_t handle, int32_t area, int32_t address, uint8_t *output, int32_t length);
KT_API int32_t kt_sle4428_read_card(int32_t handle, int32_t area, int32_t address, uint8_t *output, int32_t length);

/* ---- Harvex: the terminal's security chip (ESAM, slot 0x10) ----
 * The results are the chip's answer without its status word, at most the
 * length asked for (4 for a MAC, else the data length); the functions
 * return that length. */
KT_API int32_t kt_THM07AC_ESAM_Reset(int32_t handle);
KT_API int32_t kt_THM07AC_ESAM_MACWithKeyIndex(int32_t handle, const KtEsamKeyIndexRequest *request, uint8_t *mac);
KT_API int32_t kt_THM07AC_ESAM_EncryptWithKeyIndex(int32_t handle, const KtEsamKeyIndexRequest *request,
                                                   uint8_t *output);
KT_API int32_t kt_THM07AC_ESAM_DecryptWithKeyIndex(int32_t handle, const KtEsamKeyIndexRequest *request,
                                                   uint8_t *output);
KT_API int32_t kt_THM07AC_ESAM_EncryptWithKeyData(int32_t handle, const uint8_t *key, const uint8_t *data,
                                                  int32_t length, uint8_t *output);
KT_API int32_t kt_THM07AC_ESAM_DecryptWithKeyData(int32_t handle, const uint8_t *key, const uint8_t *data,
                                                  int32_t length, uint8_t *output);

/* ---- Harvex: device tests (on the open reader, without a handle) ---- */
KT_API int32_t kt_DeviceTest_SelectSlot(int32_t slot, int32_t cardType);
KT_API int32_t kt_DeviceTest_GetCurrSlot(int32_t unused);
KT_API int32_t kt_DeviceTest_Reset(int32_t unused, int32_t slot, uint8_t *atr, int32_t *atrLength);
KT_API int32_t kt_DeviceTest_SendAndRecv(const uint8_t *frame, int32_t length, uint8_t *output, int32_t *outputLength);
KT_API int32_t kt_DeviceTest_PowerOnOrOff(int32_t on); /* 0 powers the selected slot off */
KT_API int32_t kt_DeviceTest_SetLedAndBuzzer(int32_t selection, const uint8_t *data, int32_t length);
KT_API int32_t kt_DeviceTest_RF(int32_t parameter2);
KT_API int32_t KT_DeviceTest_ResetSAM1(uint8_t *atr, int32_t *atrLength);

/* ---- Harvex: magnetic stripe, typed by the reader's own keyboard interface ----
 * Outputs are zeroed by the caller; no NUL is written. KT_CT_ReadInfo keeps
 * the reader's keys from reaching the desktop while it reads; KT_CT_ReadInfo_
 * lets them through. */
KT_API int32_t KT_CT_ReadInfo(char *track1, char *track2, char *track3, int32_t waitMs);
KT_API int32_t KT_CT_ReadInfo_(char *track1, char *track2, char *track3, int32_t waitMs);

/* ---- conversions (Harvex's copies: every error gives -8) ---- */
KT_API int32_t kt_al_ascii_to_bcd(const char *digits, int32_t count, uint8_t *output, int32_t size);
KT_API int32_t kt_al_bcd_to_ascii(const uint8_t *bytes, int32_t count, char *output, int32_t size);
KT_API int32_t kt_al_ascii_to_hex(const char *text, int32_t count, uint8_t *output);
KT_API int32_t kt_al_hex_to_ascii(const uint8_t *bytes, int32_t count, int32_t upperCase, char *output);

/* Every export of Harvex, for tables of bound functions (X(name) each). */
#define KT_HARVEX_EXPORTS(X)                                                                              \
    X(ICC_Reader_Open) X(KT_Reader_Open) X(ICC_Reader_Close) X(KT_Reader_Close) X(ICC_Reader_GetLastError)   \
    X(KT_Reader_GetLastError) X(ICC_Reader_Version) X(KT_Reader_Version) X(KT_Reader_GetVersionID)          \
    X(KT_Reader_GetUserInfo) X(KT_Reader_UpdateUserInfo) X(KT_Reader_UpdateVersionID) X(ICC_Reader_Resyn)   \
    X(KT_Reader_AutoRecognition) X(KT_GetTerminalState) X(KT_Reader_STest) X(kt_dev_beep) X(kt_dev_led)     \
    X(ICC_Reader_Reset) X(KT_Reader_Reset) X(KT_Reader_Reset_bBeep) X(ICC_Reader_Application)               \
    X(KT_Reader_Application) X(ICC_Reader_PowerOff) X(KT_Reader_PowerOff) X(ICC_Reader_InsertCard)          \
    X(ICC_Reader_RemoveCard) X(ICC_Reader_Application_) X(ICC_Reader_GetStatus) X(ICC_Reader_Abort)         \
    X(kt_CardMifare_Reset) X(kt_CardMifare_GetUID) X(kt_CardMifare_Authentication)                          \
    X(kt_CardMifare_ReadBlock) X(kt_CardMifare_WriteBlock) X(kt_CardMifare_Increment)                      \
    X(kt_CardMifare_Decrement) X(kt_CardMifare_Copy) X(kt_sle_reset_card) X(kt_sle4442_read_card)           \
    X(kt_sle4428_read_card) X(kt_THM07AC_ESAM_Reset) X(kt_THM07AC_ESAM_MACWithKeyIndex)                     \
    X(kt_THM07AC_ESAM_EncryptWithKeyIndex) X(kt_THM07AC_ESAM_DecryptWithKeyIndex)                           \
    X(kt_THM07AC_ESAM_EncryptWithKeyData) X(kt_THM07AC_ESAM_DecryptWithKeyData) X(kt_DeviceTest_SelectSlot) \
    X(kt_DeviceTest_GetCurrSlot) X(kt_DeviceTest_Reset) X(kt_DeviceTest_SendAndRecv)                        \
    X(kt_DeviceTest_PowerOnOrOff) X(kt_DeviceTest_SetLedAndBuzzer) X(kt_DeviceTest_RF)                      \
    X(KT_DeviceTest_ResetSAM1) X(KT_CT_ReadInfo) X(KT_CT_ReadInfo_) X(kt_al_ascii_to_bcd)                   \
    X(kt_al_bcd_to_ascii) X(kt_al_ascii_to_hex) X(kt_al_hex_to_ascii)

#ifdef __cplusplus
}
#endif

#endif
