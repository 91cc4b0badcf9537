/*
 * Stand-ins for the fingerprint modules the HID reader library carries: the
 * capture module of the reader's sensor (LIVESCAN_ functions, eight of
 * them), the capture module of the public interface (ID_FprCap, nineteen
 * LIVESCAN_ functions) and the algorithm module (ID_Fpr, eleven FP_
 * functions). Each exports exactly what the library forwards to.
 *
 * The sensor is simulated: a capture gives the same made-up finger every
 * time (256 x 360 pixels, 8-bit grey), so that a template taken from the
 * sensor matches one taken from its image. Templates are 512 bytes: 43 01,
 * three bytes of quality, area and version, the finger code at byte 5, and
 * a grid of the image's mean ridge directions. A match gives a similarity
 * from 0 to 1 (FP_) or a score from 0 to 100 (LIVESCAN_).
 *
 * Results: 1 for success (FP_ and LIVESCAN_ alike), negative for failures:
 * -1 a bad argument, -2 not initialised, -3 a template or image that is
 * not one.
 */
#ifndef VELM_OUTSIDE_IDFINGERPRINT_IDFINGERPRINT_H
#define VELM_OUTSIDE_IDFINGERPRINT_IDFINGERPRINT_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define IDFP_API __attribute__((visibility("default")))

#define IDFP_IMAGE_WIDTH 256
#define IDFP_IMAGE_HEIGHT 360
#define IDFP_FEATURE_BYTES 512
#define IDFP_BMP_BYTES (1078 + IDFP_IMAGE_WIDTH * IDFP_IMAGE_HEIGHT) /* 8-bit with its palette */

/* The reader's sensor (carried as FPRCAP_SDK). */
IDFP_API int32_t LIVESCAN_Init(void);
IDFP_API int32_t LIVESCAN_Close(void);
IDFP_API int32_t LIVESCAN_GetErrorInfo(int32_t error, char* text); /* 256 bytes */
IDFP_API int32_t LIVESCAN_GetFPBmpData(int32_t channel, uint8_t* bmp);
IDFP_API int32_t LIVESCAN_GetCharFromSensor(uint8_t* feature);
IDFP_API int32_t LIVESCAN_Match2Char(const uint8_t* feature1, const uint8_t* feature2, int32_t* score);
IDFP_API int32_t LIVESCAN_GetCharFromBMP(const uint8_t* bmp, uint8_t* feature);
IDFP_API int32_t LIVESCAN_MatchCharFromSensor(const uint8_t* feature, int32_t* score);

/* The public capture interface (ID_FprCap), beside Init, Close, GetFPBmpData and GetErrorInfo above. */
IDFP_API int32_t LIVESCAN_GetChannelCount(void);
IDFP_API int32_t LIVESCAN_SetBright(int32_t channel, int32_t bright);
IDFP_API int32_t LIVESCAN_SetContrast(int32_t channel, int32_t contrast);
IDFP_API int32_t LIVESCAN_GetBright(int32_t channel, int32_t* bright);
IDFP_API int32_t LIVESCAN_GetContrast(int32_t channel, int32_t* contrast);
IDFP_API int32_t LIVESCAN_GetMaxImageSize(int32_t channel, int32_t* width, int32_t* height);
IDFP_API int32_t LIVESCAN_GetCaptWindow(int32_t channel, int32_t* x, int32_t* y, int32_t* width, int32_t* height);
IDFP_API int32_t LIVESCAN_SetCaptWindow(int32_t channel, int32_t x, int32_t y, int32_t width, int32_t height);
IDFP_API int32_t LIVESCAN_Setup(void);
IDFP_API int32_t LIVESCAN_BeginCapture(int32_t channel);
IDFP_API int32_t LIVESCAN_GetFPRawData(int32_t channel, uint8_t* raw); /* width x height bytes */
IDFP_API int32_t LIVESCAN_EndCapture(int32_t channel);
IDFP_API int32_t LIVESCAN_GetVersion(void);
IDFP_API int32_t LIVESCAN_GetDesc(char* text); /* 1024 bytes */
IDFP_API int32_t LIVESCAN_SetBufferEmpty(uint8_t* image, int32_t length);

/* The algorithm (ID_Fpr). Images are raw, width x height bytes. */
IDFP_API int32_t FP_GetVersion(uint8_t* version); /* 4 bytes */
IDFP_API int32_t FP_Begin(void);
IDFP_API int32_t FP_FeatureExtract(uint8_t scannerType, uint8_t fingerCode, const uint8_t* image, uint8_t* feature);
IDFP_API int32_t FP_FeatureMatch(const uint8_t* feature1, const uint8_t* feature2, float* similarity);
IDFP_API int32_t FP_ImageMatch(const uint8_t* image, const uint8_t* feature, float* similarity);
IDFP_API int32_t FP_Compress(uint8_t scannerType, uint8_t enrolResult, uint8_t fingerCode, const uint8_t* image,
                             int32_t ratio, uint8_t* compressed, char* text);
IDFP_API int32_t FP_Decompress(const uint8_t* compressed, uint8_t* image, char* text);
IDFP_API int32_t FP_GetQualityScore(const uint8_t* image, uint8_t* score);
IDFP_API int32_t FP_GenFeatureFromEmpty1(uint8_t scannerType, uint8_t fingerCode, uint8_t* feature);
IDFP_API int32_t FP_GenFeatureFromEmpty2(uint8_t fingerCode, uint8_t* feature);
IDFP_API int32_t FP_End(void);

#ifdef __cplusplus
}
#endif

#endif  // VELM_OUTSIDE_IDFINGERPRINT_IDFINGERPRINT_H
