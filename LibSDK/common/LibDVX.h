/*
 * LibDVX: the maker's camera library.
 *
 * One instance drives one camera at a time: it identifies the connected
 * document camera model, opens a camera by name at a video mode, delivers
 * every MJPEG frame (and, on models that have them, still images) to
 * callbacks on its own threads, and carries the vendor requests of the
 * maker's cameras. Two back-ends stand behind the same interface: V4L2 for
 * real USB cameras and "virtual", a simulated document camera.
 *
 * Every operation returns a 32-bit code, 0 for success (see dvx_error); a
 * null instance gives 2. Texts are UTF-16. Memory handed out is freed with
 * UTK_Free.
 *
 * Threads: every callback runs on a LibDVX thread, never inside the call
 * that started it, and no LibDVX lock is held while it runs, so a callback
 * may call DVX_SendInstruct, DVX_RecvInstruct, DVX_GetDeviceStatus and the
 * picture controls. DVX_StopPreview, DVX_StopDetectHardwareScan,
 * DVX_CloseDevice, DVX_Cleanup and DVX_Delete return only when no callback
 * of the instance is running any more and none will follow; called from
 * inside one of its callbacks they would wait for themselves, so there they
 * answer DVX_ERROR_BUSY and do nothing.
 */
#ifndef VELM_LIBSDK_COMMON_LIBDVX_H
#define VELM_LIBSDK_COMMON_LIBDVX_H

#include <stdint.h>

#include "common/LibUTK.h"

#ifdef __cplusplus
extern "C" {
#endif

#define DVX_API __attribute__((visibility("default")))

enum dvx_error {
    DVX_OK = 0,
    DVX_ERROR_EXCEPTION = 1, /* unexpected internal failure */
    DVX_ERROR_INVALID_HANDLE = 2,
    DVX_ERROR_INVALID_ARGUMENT = 3,
    DVX_ERROR_NOT_STARTED = 4,   /* DVX_Startup has not succeeded */
    DVX_ERROR_NO_DEVICE = 5,     /* no such camera, or no known model connected */
    DVX_ERROR_NOT_SUPPORTED = 6, /* the camera lacks the mode or the feature */
    DVX_ERROR_BUSY = 7,          /* a camera is already open on this instance, another program holds
                                       the microphone, or the call is not allowed now (see Threads
                                       above) */
    DVX_ERROR_NOT_OPEN = 8,      /* no camera is open */
    DVX_ERROR_IO = 9,            /* the device refused or failed a request */
    DVX_ERROR_OUT_OF_MEMORY = 10,
    DVX_ERROR_THREAD = 11,             /* a thread could not be started */
    DVX_ERROR_TIMEOUT = 12,            /* the camera did not answer in time */
    DVX_ERROR_MODEL_TABLE = 13,        /* the device-model table could not be read */
    DVX_ERROR_CONTROL_UNSUPPORTED = 22 /* the camera has no such control */
};

/* Device status (DVX_GetDeviceStatus). */
enum dvx_status { DVX_STATUS_CLOSED = 0, DVX_STATUS_RUNNING = 1, DVX_STATUS_GONE = 2 };

#define DVX_NAME_LENGTH 256
#define DVX_MAX_RESOLUTIONS 32
#define DVX_SERIAL_LENGTH 16 /* characters, not zero-terminated; a shorter one is padded with zeros */

/* Video mode: format 0 is MJPEG, the only one the callers use. */
typedef struct dvx_video_mode {
    int32_t format;
    int32_t width;
    int32_t height;
} dvx_video_mode;

typedef struct dvx_resolution {
    int32_t width;
    int32_t height;
} dvx_resolution;

/* One camera of DVX_GetDeviceList. */
typedef struct dvx_device_entry {
    char16_t name[DVX_NAME_LENGTH];
    int32_t count; /* entries used in resolutions, largest first */
    dvx_resolution resolutions[DVX_MAX_RESOLUTIONS];
} dvx_device_entry;

/* Audio format of a microphone opened with DVX_OpenDevice. */
typedef struct dvx_audio_format {
    int32_t sampleRate;
    int32_t channels;
    int32_t bitsPerSample;
} dvx_audio_format;

/* Every frame: JPEG bytes valid only during the call. */
typedef void (*DVX_FRAME_CALLBACK)(void* instance, int32_t width, int32_t height, int32_t format, const uint8_t* jpeg,
                                   uint32_t length, void* user);
/* Still images of the models that deliver them (large and small stills). */
typedef void (*DVX_STILL_CALLBACK)(void* instance, int32_t width, int32_t height, const uint8_t* jpeg, uint32_t length,
                                   void* user);
/* Audio buffers of a camera opened with sound (PCM, DVX_OpenDevice's format). */
typedef void (*DVX_AUDIO_CALLBACK)(void* instance, const uint8_t* pcm, uint32_t length, void* user);
/* The camera's scan button was pressed. */
typedef void (*DVX_SCAN_CALLBACK)(void* instance, void* user);

/* Lifecycle. */
DVX_API void* DVX_Create(void);
DVX_API int32_t DVX_Startup(void* instance, UTK_LOG log);
DVX_API int32_t DVX_Cleanup(void* instance);
DVX_API int32_t DVX_Delete(void* instance);
DVX_API const char16_t* DVX_GetErrorStr(int32_t code);

/* Deployment options, before DVX_Startup (UTF-8 key and value):
 *   "backend"        "auto" (default: V4L2 when a document camera that the
 *                    device-model table names by USB id or card name is
 *                    plugged in, else virtual; a camera only the generic entry
 *                    would take does not count. Chosen again at every
 *                    identification, listing and open, so a camera plugged in
 *                    later is found; the log names the back-end), "v4l2" or
 *                    "virtual"
 *   "models"         path of the device-model table (default: VelmModels.json
 *                    beside the library)
 *   "virtual.model"  model number the virtual camera presents (default 5); its
 *                    table entry must say "virtual": true
 *   "virtual.fps"    frame rate of the virtual camera, 1 to 60 (default 15)
 *   "virtual.seed"   number that varies the virtual camera's serial number and
 *                    scene (default 1)
 *   "virtual.control" path of the virtual camera's control socket (default:
 *                    velm-camera.sock in the private runtime folder)
 *   "v4l2.xu_unit"   id of the vendor extension unit of real cameras, 1 to 255,
 *                    for every model (default: each model's unit as the
 *                    device-model table says)
 * An unknown key or a bad value gives DVX_ERROR_INVALID_ARGUMENT; after a
 * successful DVX_Startup (until DVX_Cleanup) DVX_ERROR_BUSY. */
DVX_API int32_t DVX_SetOption(void* instance, const char* key, const char* value);

/* Identification of the connected document camera: its model number and the
 * two names of its model. The document camera is the one the device-model
 * table names (by USB id, then by card name); the generic entry serves only
 * when none is plugged in. The log says which camera became which, and why. */
DVX_API int32_t DVX_GetDeviceModel(void* instance, int32_t reserved, int32_t* model, char16_t name1[DVX_NAME_LENGTH],
                                   char16_t name2[DVX_NAME_LENGTH]);
/* Every camera present (entries freed with UTK_Free); none: DVX_ERROR_NO_DEVICE. */
DVX_API int32_t DVX_GetDeviceList(void* instance, int32_t* count, dvx_device_entry** entries);
/* Microphones present (names freed with UTK_Free); none: 0 with count 0
 * and a null list. With real cameras every ALSA capture device, named
 * "card name: device name (hw:CARD=id,DEV=n)" (a USB card's name is its
 * product's, such as "USB 2.0 Camera"); with the simulated camera its
 * "VELM USB HD MIC". */
DVX_API int32_t DVX_GetAudioDeviceList(void* instance, int32_t* count, char16_t (**names)[DVX_NAME_LENGTH]);

/* Opening: a name of the identified model's document camera (or an empty
 * name) opens the camera DVX_GetDeviceModel identifies, the model's second
 * or alternative camera name its second or alternative camera; any other
 * name the camera whose name is deviceName, else the first whose name
 * contains it. At the video mode; a camera that lacks the mode runs at the
 * nearest larger one it has, else at its largest. Frames flow from
 * DVX_StartPreview to DVX_StopPreview; stills whenever the camera is open. */
DVX_API int32_t DVX_OpenDeviceEx(void* instance, int32_t reserved1, int32_t reserved2, const char16_t* deviceName,
                                 const dvx_video_mode* mode, DVX_FRAME_CALLBACK frame, DVX_STILL_CALLBACK still,
                                 void* user);
/* The same with a microphone (for recording): audioName is a listed name
 * or a part of one; audioFormat receives the format of the audio buffers
 * (16-bit PCM), which flow with the frames. A microphone that cannot be
 * opened leaves the camera closed: DVX_ERROR_NO_DEVICE when it is not
 * there, DVX_ERROR_BUSY when another program holds it, DVX_ERROR_NOT_SUPPORTED
 * for a format a recording cannot take, DVX_ERROR_IO otherwise (the log
 * names the failing call). A microphone lost while the camera runs is
 * logged, and silence takes its place. */
DVX_API int32_t DVX_OpenDevice(void* instance, int32_t reserved1, int32_t reserved2, const char16_t* deviceName,
                               const dvx_video_mode* mode, DVX_FRAME_CALLBACK frame, const char16_t* audioName,
                               dvx_audio_format* audioFormat, DVX_AUDIO_CALLBACK audio, void* user);
DVX_API int32_t DVX_StartPreview(void* instance);
DVX_API int32_t DVX_StopPreview(void* instance);
DVX_API int32_t DVX_CloseDevice(void* instance);
/* DVX_STATUS_*: DVX_STATUS_GONE once the open camera was unplugged, or its
 * stream could not be restarted after failing (the log says which). */
DVX_API int32_t DVX_GetDeviceStatus(void* instance);

/* Serial number of the open camera, and of a connected one without opening
 * it: DVX_QuerySerialNumber needs no DVX_Startup, takes the key "dno_1047"
 * and answers for the first camera of a known model. */
DVX_API int32_t DVX_GetSerialNumber(void* instance, int32_t model, char serial[DVX_SERIAL_LENGTH]);
DVX_API int32_t DVX_QuerySerialNumber(void* instance, int32_t model, const char* key, char serial[DVX_SERIAL_LENGTH]);

/* Picture controls of the open camera. */
DVX_API int32_t DVX_GetBrightnessRange(void* instance, int32_t* minimum, int32_t* maximum);
DVX_API int32_t DVX_GetContrastRange(void* instance, int32_t* minimum, int32_t* maximum);
DVX_API int32_t DVX_SetAutoBrightness(void* instance);
DVX_API int32_t DVX_SetAutoContrast(void* instance);
DVX_API int32_t DVX_SetManualBrightness(void* instance, int32_t value);
DVX_API int32_t DVX_SetManualContrast(void* instance, int32_t value);

/* Vendor requests of the maker's cameras (instructions 10, 13, 24, 29); any
 * other instruction, or a camera without the vendor unit, gives
 * DVX_ERROR_NOT_SUPPORTED.
 *   10  7A 10 A9 00 A7: take a still; the still callback receives the large
 *       still (the model's largest capture size), then the small one
 *       (1536 x 1152).
 *   13  7A 20 A9 00 A7: acknowledge the still pair.
 *   24  device configuration block: send byte 1 = 0x10, then the next
 *       receive gives the block size in bytes 0 and 1 (little-endian); send
 *       byte 1 = 0x20, then receives give the block in pieces of at most the
 *       buffer length. The maker's block starts as dvx_config_block below.
 *   29  buzzer, 30-byte packets: set 7A 40 (on) or 50 (off) 00 32 FA; get
 *       7A 80 BD B2 A7, then a 30-byte receive whose byte 2 is 1 when on. */
DVX_API int32_t DVX_SendInstruct(void* instance, int32_t instruction, const uint8_t* buffer, int32_t length);

/* A still from the stream, for a camera that cannot take the vendor's still
 * (instruction 10): the stream switches to the camera's mode nearest
 * width x height (chosen as DVX_OpenDeviceEx chooses), the first good frame
 * goes to the still callback (no small still follows it), and the stream
 * returns to its video mode. Returns at once. While frames do not flow
 * (before DVX_StartPreview) or another such still is on its way:
 * DVX_ERROR_BUSY; a camera opened without a still callback:
 * DVX_ERROR_NOT_SUPPORTED. A camera that fails meanwhile sends no still and
 * the log says why. */
DVX_API int32_t DVX_CaptureStill(void* instance, int32_t width, int32_t height);
DVX_API int32_t DVX_RecvInstruct(void* instance, int32_t instruction, uint8_t* buffer, int32_t length);

/* The scan button of the open camera. */
DVX_API int32_t DVX_StartDetectHardwareScan(void* instance, int32_t model, DVX_SCAN_CALLBACK callback, void* user);
DVX_API int32_t DVX_StopDetectHardwareScan(void* instance);

/* Device configuration block of the maker's cameras (instruction 24), as
 * the simulated camera writes it: 64 bytes, little-endian, no padding.
 * Readers check magic, version and crc32 before using a field. */
#define DVX_CONFIG_MAGIC "VDCB"
#define DVX_CONFIG_VERSION 1
typedef struct dvx_config_block {
    char magic[4];        /* "VDCB" */
    uint16_t version;     /* DVX_CONFIG_VERSION */
    uint16_t size;        /* bytes of the whole block, crc32 included */
    uint16_t model;       /* model number of the camera */
    uint16_t dpi;         /* resolution of the largest still on the platen */
    int32_t largestWidth; /* largest capture size */
    int32_t largestHeight;
    char serial[16];            /* serial number, DVX_GetSerialNumber's 16 characters */
    int16_t platen[8];          /* calibrated platen corners, top-left, top-right,
                                    bottom-right, bottom-left, as x, y in 1/10000 of
                                    the image width and height */
    uint16_t gains[3];          /* white-balance gains of blue, green, red; 1000 = 1.0 */
    uint16_t colourTemperature; /* kelvin the gains were measured at */
    uint32_t crc32;             /* CRC-32 (IEEE 802.3) of the 60 bytes before it */
} dvx_config_block;

#ifdef __cplusplus
}
#endif

#endif  // VELM_LIBSDK_COMMON_LIBDVX_H
