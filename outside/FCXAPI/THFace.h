/*
 * The face SDK, as LibFCX loads it from the "FCXAPI" folder beside it:
 *   libTHFaceImage.so  detection (THFI_*)
 *   libTHFeature.so    features and comparison (EF_*), with its model file
 *                      "feadb.db" in the same folder
 *   libTHFaceMask.so   mask check (THFM_*)
 *   libTHFaceLive.so   liveness (THFL_*)
 *
 * Each part serves a number of channels fixed at creation; a channel is
 * used by one thread at a time. Images are 24-bit, 3 bytes a pixel (blue,
 * green, red), packed rows of width x 3 bytes, top row first.
 */
#ifndef VELM_OUTSIDE_FCXAPI_THFACE_H
#define VELM_OUTSIDE_FCXAPI_THFACE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define THFACE_API __attribute__((visibility("default")))

/* Where one face lies. The first four fields are the face rectangle. */
typedef struct THFI_FacePos {
    int32_t left, top, right, bottom;
    int32_t leftEyeX, leftEyeY;   /* the eye on the image's left */
    int32_t rightEyeX, rightEyeY;
    int32_t noseX, noseY;
    int32_t mouthX, mouthY;
    int32_t yaw, pitch, roll;     /* degrees */
    int32_t confidence;           /* 0 to 100 */
} THFI_FacePos;

/* Detection settings; null takes the defaults. */
typedef struct THFI_Param {
    int32_t minFaceSize; /* pixels of the sampled image; 0: the default */
    int32_t reserved[7];
} THFI_Param;

/* Creates `channels` detection channels: their count, below 1 on failure. */
THFACE_API int32_t THFI_Create(int16_t channels, const THFI_Param* param);
/* Finds faces on `channel`: the number found (may exceed maxFaces, which
 * bounds what is written, largest face first), negative on failure. bpp is
 * 24; the image is sampled down to sampleSize pixels on its longer side
 * before detection (0: not sampled). */
THFACE_API int32_t THFI_DetectFace(int16_t channel, const uint8_t* image, int32_t bpp, int32_t width, int32_t height,
                                   THFI_FacePos* faces, int32_t maxFaces, int32_t sampleSize);
THFACE_API void THFI_Release(void);

/* Loads the model "feadb.db" for `channels` channels: the count; -1 the
 * file cannot be opened, -2 it is not a model of this library, -3 it
 * cannot be read to its end. */
THFACE_API int16_t EF_Init(int32_t channels);
/* Bytes of one feature. */
THFACE_API int32_t EF_Size(void);
/* The feature of the face at pos: 1 on success. channels is 3. */
THFACE_API int32_t EF_Extract(int16_t channel, const uint8_t* image, int32_t width, int32_t height, int32_t channels,
                              const THFI_FacePos* pos, uint8_t* feature);
/* The similarity of two features, 0 to 1. */
THFACE_API float EF_Compare(const uint8_t* first, const uint8_t* second);
THFACE_API void EF_Release(void);

/* Mask check: its channel count, 0 or below on failure. */
THFACE_API int32_t THFM_Create(int16_t channels);
/* mask: 1 when the face at pos wears a mask, else 0. Returns 1 on success. */
THFACE_API int32_t THFM_Execute(int16_t channel, const uint8_t* image, int32_t width, int32_t height,
                                const THFI_FacePos* pos, int32_t* mask);
THFACE_API void THFM_Release(void);

/* Liveness: its channel count, below 1 on failure. */
THFACE_API int32_t THFL_Create(int16_t channels);
/* The liveness of the face at pos on a colour image (second image and
 * position: an infrared pair, null when there is none), 0 to 1 in
 * scores[0]; scores[1] is the threshold's verdict (1 live, 0 not) as a
 * float. Successive frames of one channel are taken as one scene: motion
 * and blinking count. Returns 1 on success. */
THFACE_API int32_t THFL_Detect(int16_t channel, const uint8_t* image, const uint8_t* second, int32_t width,
                               int32_t height, const THFI_FacePos* pos, const THFI_FacePos* secondPos,
                               int32_t threshold, float* scores);
THFACE_API void THFL_Release(void);

#ifdef __cplusplus
}
#endif

#endif  // VELM_OUTSIDE_FCXAPI_THFACE_H
