// PlugError: the codes of every reply and event the page receives (0 success).
// The same code stands for the same condition wherever it arises; library
// results are folded into these by tables beside each bridge. What each code
// means to a page (velm.js, the protocol reference) is in PlugErrorText.cpp.
#ifndef VELM_VELMPLUGIN_PROTOCOL_PLUGERROR_H
#define VELM_VELMPLUGIN_PROTOCOL_PLUGERROR_H

#include <cstdint>

namespace velm {

enum PlugError : int32_t {
    kOk = 0,                   // success
    kFailed = 1,               // a library call or an internal step failed
    kValueMissing = 2,         // a required value is missing or empty
    kOutOfMemory = 3,          // out of memory (also every library's own out-of-memory result)
    kBusy = 4,                 // recording, or an operation of the same kind still running
    kMalformed = 5,            // the request failed the command check
    kFolderMissing = 7,        // a folder does not exist or could not be created
    kNotInitialised = 8,       // ID_Initialize has not succeeded
    kAlreadyInitialised = 9,   // ID_Initialize twice
    kNotSupported = 10,        // the camera or device lacks the feature
    kBadCameraIndex = 11,      // camera index other than 0 or 1
    kAlreadyOpen = 12,         // already open or running
    kNoDevice = 13,            // no camera or device found; no microphone for recording
    kNotOpen = 14,             // the device is not open
    kDeviceRefused = 15,       // sign pad, fingerprint device or PIN pad refused to open
    kBadResolution = 16,       // width and height not in the resolution list
    kBadColorMode = 17,        // colour mode outside 0 to 6
    kBadFormat = 18,           // file format not supported
    kCameraNotReady = 19,      // the camera is not ready for another capture yet
    kBadTiffCompression = 20,  // TIFF compression not 1, 4, 5 or 7
    kBadQuality = 21,          // quality outside 0 to 100
    kBadAngle = 22,            // angle not 0, 90, 180 or 270
    kBadProcessType = 23,      // process type outside 0 to 7
    kWatermarkListFull = 24,   // the watermark list holds all it can (LibGFX 7)
    kBadWatermarkValue = 25,   // a watermark's position, size, format, angle or colour (LibGFX 5)
    kBadWatermarkType = 26,    // watermark type neither 0 nor 1
    kBadRecordExtension = 27,  // recording file is not .mp4
    kRecordFailed = 28,        // recording could not start
    kOcrNoImage = 29,          // no image of the OCR job could be loaded (LibRDX 49)
    kBadPaperworkType = 30,    // paperwork type outside 0 to 3
    kOcrOutputFormat = 31,     // the OCR output file names no format the worker writes (LibRDX 7)
    kBadPrefix = 32,           // file-name prefix holds a forbidden character
    kFileNotFound = 33,        // file not found or cannot be opened (also LibRDX 19)
    kBadPaper = 34,            // paper outside 0 to 2
    kBadDirection = 35,        // direction neither 0 nor 1
    kImageFailed = 36,         // an image could not be encoded, composed or exported
    kFileWriteFailed = 37,     // an output file could not be written (LibIMK 72, LibPRX 18, LibRDX 72)
    kBase64Empty = 38,         // Base64 text empty
    kFeatureNotDecoded = 39,   // fingerprint data could not be decoded (LibTMB 19)
    kProcessingFailed = 40,    // the image could not be processed (LibPRX 16)
    kQueueNotCreated = 41,     // the request queue could not be created
    kWorkerNotStarted = 42,    // the request worker could not be started
    kTextConversion = 43,      // a text could not be converted between UTF-8 and UTF-16
    kFileEmpty = 44,           // file size unreadable or file empty
    kReaderOpenFailed = 45,    // the card reader could not be opened (LibKAD 12)
    kCardNotFound = 46,        // no card on the reader (LibKAD 13)
    kCardReadFailed = 47,      // the card could not be read (LibKAD 14)
    kPinCancelled = 48,        // PIN pad entry ended by the cancel flag
    kBadCropRectangle = 49,    // crop rectangle invalid
    kNoPreviewFrame = 50,      // no preview frame received yet from that camera
    kOcrNotStarted = 51,       // the OCR worker could not be started (LibRDX 22)
    kPsamNotFound = 52,        // no PSAM card for the social-security card (LibKAD 17)
    kPsamKeyLevel = 53,        // the PSAM card's key level is too low (LibKAD 18)
    kPsamAlgorithm = 54,       // the PSAM card lacks the card's algorithm (LibKAD 19)
    kPsamNoKey = 55,           // the PSAM card holds no key for the card (LibKAD 20)
    kBadFaceType = 56,         // face match type not 1 or 2
    kBadFaceThreshold = 57,    // face threshold outside 0 to 100
    kBase64Invalid = 58,       // Base64 decoding failed
    kJpegInvalid = 59,         // a JPEG could not be decoded
    kFaceMatchFailed = 60,     // face matching failed (LibFCX 10)
    kFaceNotFound = 61,        // no face in the frame (LibFCX 11)
    kFaceFeatureFailed = 62,   // the face's features could not be extracted (LibFCX 12)
    kBadRegion = 63,           // region outside 0 to 100 percent or empty
    kBadScanWide = 64,         // scan-wide value not 1 or 2
    kNoSignature = 65,         // nothing has been signed on the pad (LibPNX 19)
    kBadPenMode = 66,          // pen mode refused (LibPNX 13)
    kBadPenWeight = 67,        // pen weight refused (LibPNX 14)
    kBadPenColor = 68,         // pen colour refused (LibPNX 15)
    kPenSettingFailed = 69,    // the pad did not take the pen option (LibPNX 16)
    kBarcodeNotStarted = 70,   // the barcode worker could not be started (LibBCX 6)
    kBadBarcodeFlag = 71,      // barcode source flag neither 1 nor 2
    kBarcodeWorkerLost = 72,   // the barcode worker ended without an answer (LibBCX 21)
    kBarcodeNotRunning = 73,   // no barcode reading is running
    kOcrWorkerLost = 76,       // the OCR worker ended without a result (LibRDX 31)
    kOcrLanguage = 77,         // the OCR recognition language could not be set up (LibRDX 36)
    kBadPaperMode = 78,        // paper size mode outside 0 to 7
    kFileTooLarge = 79,        // file larger than 10485759 bytes
    kOutOfRange = 80,          // brightness, contrast or buzzer value out of range
    kBadJpegPriority = 81,     // JPEG size priority not 1 or 2
    kNotRecording = 82,        // no camera is recording
};

}  // namespace velm

#endif  // VELM_VELMPLUGIN_PROTOCOL_PLUGERROR_H
