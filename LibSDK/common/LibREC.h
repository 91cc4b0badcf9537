/*
 * LibREC: the maker's recording library.
 *
 * Encodes camera frames (H.264) and microphone samples (AAC) into an MP4
 * file. This header holds the lifecycle of a recorder instance.
 *
 * Every operation returns a 32-bit code, 0 for success (see rec_error); a
 * null instance gives 2. Texts are UTF-16.
 */
#ifndef VELM_LIBSDK_COMMON_LIBREC_H
#define VELM_LIBSDK_COMMON_LIBREC_H

#include <stdint.h>

#include "LibUTK.h"

#ifdef __cplusplus
extern "C" {
#else
#include <uchar.h>
#endif

#define REC_API __attribute__((visibility("default")))

enum rec_error {
    REC_OK = 0,
    REC_ERROR_EXCEPTION = 1, /* unexpected internal failure */
    REC_ERROR_INVALID_HANDLE = 2,
    REC_ERROR_INVALID_ARGUMENT = 3,
    REC_ERROR_NOT_STARTED = 4,        /* no recording runs on this instance */
    REC_ERROR_ALREADY_STARTED = 5,    /* a recording already runs on this instance */
    REC_ERROR_UNSUPPORTED_FORMAT = 6, /* video or audio parameters the encoders do not take */
    REC_ERROR_OUT_OF_MEMORY = 8,
    REC_ERROR_FILE_CREATE = 21, /* the recording file could not be created */
    REC_ERROR_NO_ENCODER = 22,  /* no encoder for the requested format */
    REC_ERROR_DISK_FULL = 23    /* the disk or the file size limit left no more room: the recording
                                   ended there and its file is finished */
};

/* The video of a recording. codec: REC_CODEC_H264 (the only one). quality:
 * 0..51, higher is better (the encoder's rate factor is 51 - quality; the
 * cameras record with 34). flags: 0. width, height: the file's frame size,
 * even, 16..4096. fps: frames per second, 1..60. Anything else gives 6. */
#define REC_CODEC_H264 3
typedef struct rec_video_params {
    int32_t codec;
    int32_t quality;
    int32_t flags;
    int32_t width;
    int32_t height;
    int32_t fps;
} rec_video_params;

/* The sound handed to REC_FAACEncode: interleaved signed 16-bit PCM (the
 * layout of LibDVX's dvx_audio_format). sampleRate 8000..96000, channels 1
 * or 2, bitsPerSample 16; anything else gives 6. */
typedef struct rec_audio_format {
    int32_t sampleRate;
    int32_t channels;
    int32_t bitsPerSample;
} rec_audio_format;

/* Progress, once for every whole second of recorded time: the time in
 * milliseconds as two 32-bit halves, the bytes written so far and the number
 * of frames encoded. Called on the thread that encoded the frame, outside
 * any lock of the recorder. */
typedef void (*REC_PROGRESS_CALLBACK)(uint32_t timeLow, uint32_t timeHigh, uint64_t size, uint32_t position,
                                      void* user);

/* Lifecycle. Cleanup ends a running recording (the file is finished) and
 * does nothing when none runs; Delete cleans up first. */
REC_API void* REC_Create(void);
REC_API int32_t REC_Cleanup(void* instance);
REC_API int32_t REC_Delete(void* instance);

/* Starts a recording into file (an MP4 file, created or replaced; the name
 * is always a local path). The sound is the recording's clock: a frame is
 * stamped with the time of the sound received before it, and never earlier
 * than one frame after the previous one. Failures are logged. */
REC_API int32_t REC_Startup(void* instance, UTK_LOG log, const char16_t* file, const rec_video_params* video,
                            const rec_audio_format* audio, REC_PROGRESS_CALLBACK progress, void* user);

/* Encodes one frame. image is a 24-bit DIB (top row first, BGR, rows padded
 * to 4 bytes) frameWidth x frameHeight; its top-left imageWidth x
 * imageHeight pixels are the picture, scaled to the recording's size.
 * watermarks (a LibGFX text list, may be null) is drawn onto every frame.
 * offset 0, scale 100 (per cent) and flags 0 are the only values taken. */
REC_API int32_t REC_X264Encode(void* instance, void* watermarks, int32_t offset, int32_t scale, int32_t flags,
                               int32_t frameWidth, int32_t frameHeight, int32_t imageWidth, int32_t imageHeight,
                               const void* image);

/* Encodes sound: length bytes of PCM in REC_Startup's format. */
/* Both encoders answer REC_ERROR_DISK_FULL once the disk (or the file size
 * limit) has no room left but for the file's index: the recording has then
 * ended, its file is finished and playable up to that point (the log says
 * so), and every later frame or sound gets the same answer until
 * REC_Cleanup. */
REC_API int32_t REC_FAACEncode(void* instance, const uint8_t* pcm, uint32_t length);

/* Constant English text of a code, null for an unknown code. */
REC_API const char16_t* REC_GetErrorStr(int32_t code);

#ifdef __cplusplus
}
#endif

#endif  // VELM_LIBSDK_COMMON_LIBREC_H
