// PlugError: the codes of every reply and event the page receives (0 success).
// The same code stands for the same condition wherever it arises; library
// results are folded into these by tables beside each bridge.
#ifndef VELM_PLUGIN_PLUG_ERROR_H
#define VELM_PLUGIN_PLUG_ERROR_H

#include <cstdint>

namespace velm {

enum PlugError : int32_t {
    kOk = 0,                      // success
    kFailed = 1,                  // a library call or an internal step failed
    kValueMissing = 2,            // a required value is missing or empty
    kOutOfMemory = 3,             // out of memory (also every library's own out-of-memory result)
    kBusy = 4,                    // recording, or an operation of the same kind still running
    kMalformed = 5,               // the request failed the command check
    kFolderMissing = 7,           // a folder does not exist or could not be created
    kNotInitialised = 8,          // ID_Initialize has not succeeded
    kAlreadyInitialised = 9,      // ID_Initialize twice
    kNotSupported = 10,           // the camera or device lacks the feature
    kBadCameraIndex = 11,         // camera index other than 0 or 1
    kAlreadyOpen = 12,            // already open or running
    kNoDevice = 13,               // no camera or device found; no microphone for recording
    kNotOpen = 14,                // the device is not open
    kDeviceRefused = 15,          // sign pad, fingerprint device or PIN pad refused to open
    kBadResolution = 16,          // width and height not in the resolution list
    kBadColorMode = 17,           // colour mode outside 0 to 6
    kBadFormat = 18,              // file format not supported
    kCameraNotReady = 19,         // the camera is not ready for another capture yet
    kBadTiffCompression = 20,     // TIFF compression not 1, 4, 5 or 7
    kBadQuality = 21,             // quality outside 0 to 100
    kBadAngle = 22,               // angle not 0, 90, 180 or 270
    kBadProcessType = 23,         // process type outside 0 to 7
    kWatermarkListFull = 24,      // watermark list error (LibGFX 7)
    kWatermarkListError = 25,     // watermark list error (LibGFX 5)
    kBadWatermarkType = 26,       // watermark type neither 0 nor 1
    kBadRecordExtension = 27,     // recording file is not .mp4
    kRecordFailed = 28,           // recording could not start
    kOcrFailed29 = 29,            // OCR job failure (LibRDX 49)
    kBadPaperworkType = 30,       // paperwork type outside 0 to 3
    kOcrFailed31 = 31,            // OCR job failure (LibRDX 7)
    kBadPrefix = 32,              // file-name prefix holds a forbidden character
    kFileNotFound = 33,           // file not found or cannot be opened
    kBadPaper = 34,               // paper outside 0 to 2
    kBadDirection = 35,           // direction neither 0 nor 1
    kImageFailed = 36,            // image processing or composition failed
    kImageFailed37 = 37,          // image conversion failed (LibIMK 72)
    kBase64Empty = 38,            // Base64 text empty
    kFingerprintCompare = 39,     // LibTMB 19
    kImageFailed40 = 40,          // image processing failed (LibPRX 16)
    kQueueNotCreated = 41,        // the request queue could not be created
    kWorkerNotStarted = 42,       // the request worker could not be started
    kTextConversion = 43,         // a text could not be converted between UTF-8 and UTF-16
    kFileEmpty = 44,              // file size unreadable or file empty
    kCardError45 = 45,            // card reader error (LibKAD 12)
    kCardError46 = 46,            // card reader error (LibKAD 13)
    kCardError47 = 47,            // card reader error (LibKAD 14)
    kPinCancelled = 48,           // PIN pad entry ended by the cancel flag
    kBadCropRectangle = 49,       // crop rectangle invalid
    kNoPreviewFrame = 50,         // no preview frame received yet from that camera
    kOcrFailed51 = 51,            // OCR job failure (LibRDX 22)
    kSscError52 = 52,             // social-security card errors (LibKAD 17 to 20)
    kSscError53 = 53,
    kSscError54 = 54,
    kSscError55 = 55,
    kBadFaceType = 56,            // face match type not 1 or 2
    kBadFaceThreshold = 57,       // face threshold outside 0 to 100
    kBase64Invalid = 58,          // Base64 decoding failed
    kJpegInvalid = 59,            // a JPEG could not be decoded
    kFaceResult60 = 60,           // face matching results (LibFCX 10, 11, 12)
    kFaceResult61 = 61,
    kFaceResult62 = 62,
    kBadRegion = 63,              // region outside 0 to 100 percent or empty
    kBadScanWide = 64,            // scan-wide value not 1 or 2
    kSignPadImage = 65,           // LibPNX 19
    kPenOption66 = 66,            // pen option refused (LibPNX 13 to 16)
    kPenOption67 = 67,
    kPenOption68 = 68,
    kPenOption69 = 69,
    kBarcodeStart = 70,           // LibBCX 6
    kBadBarcodeFlag = 71,         // barcode source flag neither 1 nor 2
    kBarcodeFailed = 72,          // LibBCX 21
    kBarcodeNotRunning = 73,      // no barcode reading is running
    kOcrFailed76 = 76,            // OCR job failure (LibRDX 31)
    kOcrFailed77 = 77,            // OCR job failure (LibRDX 36)
    kBadPaperMode = 78,           // paper size mode outside 0 to 7
    kFileTooLarge = 79,           // file larger than 10485759 bytes
    kOutOfRange = 80,             // brightness, contrast or buzzer value out of range
    kBadJpegPriority = 81,        // JPEG size priority not 1 or 2
    kNotRecording = 82,           // no camera is recording
};

}  // namespace velm

#endif
