// Event packets: what the camera threads and library callbacks queue for
// the worker. Each starts with the common packet header; producers
// allocate them with UTK_Alloc (zero-filled) and the worker frees them and
// every buffer they carry.
#ifndef VELM_VELMPLUGIN_EVENTS_EVENTPACKETS_H
#define VELM_VELMPLUGIN_EVENTS_EVENTPACKETS_H

#include <cstdint>

#include "common/LibKAD.h"
#include "common/LibUTK.h"
#include "logic/Packet.h"

namespace velm {

enum EventPacketType : int32_t {
    kEventCapture = 300,         // processing callback: a capture job ended
    kEventRecordProgress = 302,  // recording callback: a further second was recorded
    kEventUpload = 304,          // upload callback: an upload ended
    kEventOcr = 306,             // OCR callback: a job ended
    kEventClip = 308,            // multi-object callback: a clip ended
    kEventIdCard = 310,          // ID-card callback: fields or a composed card image
    kEventSocialSecurity = 312,  // social-security card callback: the card's fields
    kEventPinKey = 314,          // PIN pad callback: a key or the end of an entry
    kEventFace = 316,            // face callback: the reference or a frame was scored
    kEventSignPadStatus = 319,   // sign-pad callback: the signature was confirmed or cleared
    kEventFingerprintImage = 321,    // fingerprint callback: a press's image or a notice
    kEventFingerprintFeature = 323,  // fingerprint callback: a feature or template job ended
    kEventBarcode = 325,         // barcode callback: a reading ended
    kEventDeviceRemoved = 327,   // device-watch thread: a camera was unplugged
    kEventPreviewFrame = 400,    // frame-processing thread: raw frame and preview
    kEventStillPair = 401,       // still-image callback: a large and a small still
    kEventEdges = 402,           // edge-detection thread: document corners
    kEventRegions = 403,         // edge-detection thread: several objects
    kEventHardwareScan = 404,    // the camera's scan button
    kEventStillDeadline = 405,   // device-watch thread: a capture waited for its still until its deadline
};

// Page event ids the device events produce.
enum PageEvent : int32_t {
    kPageCaptureFiles = 301,
    kPageCaptureBase64 = 318,
    kPageRecordProgress = 303,
    kPageUpload = 305,
    kPageOcr = 307,
    kPageClip = 309,
    kPageIdCard = 311,
    kPageSocialSecurity = 313,
    kPageScanOrStill = 25,
    kPageDocumentCorners = 56,
    kPageFaceCorners = 67,
    kPageRegions = 126,
    kPagePinKey = 315,
    kPageFaceMatch = 317,
    kPageSignPadStatus = 320,
    kPageFingerprintImage = 322,
    kPageFingerprintFeature = 324,
    kPageBarcode = 326,
    kPageDeviceRemoved = 328,
};

struct CapturePacket {
    Packet header;
    int32_t error;
    int32_t base64;         // the outputs are Base64 texts, not paths
    char16_t* outputs[10];  // system strings, null when absent
    char16_t* barcode;      // system string, null when none
    int32_t barcodeType;
};

// How the capture callback copies a text into a system string
// (UTK_SysAllocString); null when memory runs out.
using SystemStringCopy = char16_t* (*)(const char16_t* text);

// The packet of a capture's end: the error, whether the outputs are Base64
// texts, and copies of the texts that are there (empty ones stay null). A
// text that cannot be copied is logged, and the event then reports 3 unless
// the job had failed already. Null when the packet itself cannot be had.
CapturePacket* NewCapturePacket(int32_t error, bool base64, int32_t barcodeType, const char16_t* barcode,
                                const char16_t* const outputs[10], UTK_LOG log,
                                SystemStringCopy copy = &UTK_SysAllocString);

struct ClipPacket {
    Packet header;
    int32_t count;  // files written, or minus LibPRX's code
    char16_t image[1024];
    char16_t path[1024];
    char16_t prefix[128];
    int32_t number;
};

// The card callbacks hand the worker what LibKAD gave them, as it was: the
// card record itself, its photo and the composed image's path. The worker
// escapes and converts every text for the event (events/CardText).
//
// kind 0: the card and its photo; kind 1: the path of the image composed
// from the card.
struct IdCardPacket {
    Packet header;
    int32_t error;
    int32_t kind;
    int32_t hasCard;  // kind 0: card holds the card that was read
    kad_id_card card;
    uint32_t photoLength;
    char* photo;      // kind 0: the photo's Base64 text (UTK_Alloc), null when the card has none
    char16_t* image;  // kind 1: the composed image's path (system string), null when absent
};

struct SocialSecurityPacket {
    Packet header;
    int32_t error;
    int32_t hasCard;  // card holds the card that was read
    kad_ssc_card card;
};

struct UploadPacket {
    Packet header;
    uint32_t number;    // the upload's number (UploadTicket)
    int32_t error;      // 0, a LibUTK code or the HTTP status of the answer
    char16_t* message;  // system string: the answer's text or the failure's
};

struct OcrPacket {
    Packet header;
    int32_t error;      // PlugError
    int32_t jobType;    // ocr_job_type
    char16_t* result;   // system string: path, text or fields; null when none
};

struct SignPadStatusPacket {
    Packet header;
    int32_t status;  // 0 confirmed, 1 cleared
};

struct PinKeyPacket {
    Packet header;
    int32_t error;   // 0, or kPinCancelled when the entry ended without one
    uint32_t entry;  // SharedFlags::pinPadEntry when the key came
    char16_t* key;   // the key text (system string), null when none
};

struct FingerprintPacket {
    Packet header;
    int32_t error;   // PlugError
    int32_t count;   // the press (image packets)
    char16_t* text;  // system string: the Base64 image, or the record; null when none
};

struct FacePacket {
    Packet header;
    uint32_t match;  // FaceMatch::number
    int32_t error;   // LibFCX's
    int32_t detect;  // 1: a frame's result; 0: the reference's
    int32_t score;   // 0 to 100
};

struct BarcodePacket {
    Packet header;
    uint32_t reading;     // BarcodeReading::number
    int32_t error;        // PlugError
    int32_t barcodeType;  // the first code's bcx_type, 0 for none
    char16_t* text;       // its text (system string), null for none
};

// The packets of a camera's pipeline carry the camera and the generation of
// the open that started it (CameraSlot::generation): the worker takes one
// only while that same open lasts.
struct DeviceRemovedPacket {
    Packet header;
    int32_t camera;
    uint32_t generation;
};

// A further second of a recording, or (error not 0) the end of a recording
// the recorder ended by itself: kFileWriteFailed when the disk had no room.
struct RecordProgressPacket {
    Packet header;
    int32_t camera;
    uint32_t generation;
    uint64_t seconds;
    uint64_t size;
    int32_t error;  // PlugError
};

struct StillDeadlinePacket {
    Packet header;
    int32_t camera;
    uint32_t generation;
};

struct PreviewFramePacket {
    Packet header;
    int32_t camera;
    uint32_t generation;
    // The raw frame as the camera sent it (UTK_Alloc), kept as the camera's
    // last frame. Only a frame that decoded is queued: a capture never
    // starts from one that does not.
    int32_t width;
    int32_t height;
    uint32_t length;
    uint8_t* jpeg;
    // The preview: built only when every step of the pipeline succeeded.
    int32_t previewBuilt;
    int32_t previewWidth;
    int32_t previewHeight;
    int32_t turned;
    double facePoints[8];
    uint32_t base64Length;
    char* base64;  // UTK_Alloc
};

struct StillPairPacket {
    Packet header;
    int32_t camera;
    uint32_t generation;
    uint32_t largeLength;
    uint8_t* large;  // UTK_Alloc
    uint32_t smallLength;
    uint8_t* small;  // UTK_Alloc; null for a still from the stream
};

struct EdgesPacket {
    Packet header;
    int32_t camera;
    uint32_t generation;
    double corners[8];
};

struct RegionsPacket {
    Packet header;
    int32_t camera;
    uint32_t generation;
    int32_t count;
    double corners[80];
};

// Frees a packet and every buffer it carries.
void FreeEventPacket(Packet* packet);

}  // namespace velm

#endif  // VELM_VELMPLUGIN_EVENTS_EVENTPACKETS_H
