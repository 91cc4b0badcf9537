/*
 * Pairs each PlugError with the text a page shows for it, using one X-macro list that is expanded
 * twice. The first expansion fills the case labels of a switch, so the build catches a code with
 * no row or a code listed twice. The second fills the rows of the table that PlugErrorTexts
 * returns. Each row holds the code, the enumerator's spelling produced by the preprocessor, and
 * the text. Several codes share one text: kBadPenMode, kBadPenWeight, kBadPenColor and
 * kPenSettingFailed all read "pen option refused". A reader must therefore tell codes apart by
 * code or name, never by text.
 */
#include "protocol/PlugErrorText.h"

namespace velm {
namespace {

// One row per code, in ascending order.
#define VELM_PLUG_ERROR_TEXTS(X)                                                                      \
    X(kOk, "success")                                                                                 \
    X(kFailed, "the operation failed (a library call or an internal step failed)")                    \
    X(kValueMissing, "a required value is missing or empty")                                          \
    X(kOutOfMemory, "out of memory")                                                                  \
    X(kBusy, "busy: recording, or an operation of the same kind is still running")                    \
    X(kMalformed, "malformed request (not JSON, unknown command, or a missing or mistyped argument)") \
    X(kFolderMissing, "the folder does not exist or could not be created")                            \
    X(kNotInitialised, "not initialised: ID_Initialize has not succeeded")                            \
    X(kAlreadyInitialised, "already initialised")                                                     \
    X(kNotSupported, "not supported by this camera or device")                                        \
    X(kBadCameraIndex, "camera index other than 0 or 1")                                              \
    X(kAlreadyOpen, "already open or running")                                                        \
    X(kNoDevice, "no camera or device found")                                                         \
    X(kNotOpen, "the device is not open")                                                             \
    X(kDeviceRefused, "the device refused to open")                                                   \
    X(kBadResolution, "width and height are not in the resolution list")                              \
    X(kBadColorMode, "colour mode outside 0 to 6")                                                    \
    X(kBadFormat, "file format not supported")                                                        \
    X(kCameraNotReady, "the camera is not ready for another capture yet")                             \
    X(kBadTiffCompression, "TIFF compression not one of 1, 4, 5, 7")                                  \
    X(kBadQuality, "quality outside 0 to 100")                                                        \
    X(kBadAngle, "angle not 0, 90, 180 or 270")                                                       \
    X(kBadProcessType, "process type outside 0 to 7")                                                 \
    X(kWatermarkListFull, "watermark list error (full)")                                              \
    X(kBadWatermarkValue, "watermark list error")                                                     \
    X(kBadWatermarkType, "watermark type neither 0 nor 1")                                            \
    X(kBadRecordExtension, "the recording file is not .mp4")                                          \
    X(kRecordFailed, "recording could not start")                                                     \
    X(kOcrNoImage, "OCR job failed")                                                                  \
    X(kBadPaperworkType, "paperwork type outside 0 to 3")                                             \
    X(kOcrOutputFormat, "OCR job failed")                                                             \
    X(kBadPrefix, "the file-name prefix holds a forbidden character")                                 \
    X(kFileNotFound, "file not found or cannot be opened")                                            \
    X(kBadPaper, "paper outside 0 to 2")                                                              \
    X(kBadDirection, "direction neither 0 nor 1")                                                     \
    X(kImageFailed, "image processing or composition failed")                                         \
    X(kFileWriteFailed, "image conversion failed")                                                    \
    X(kBase64Empty, "Base64 text empty")                                                              \
    X(kFeatureNotDecoded, "fingerprint comparison failed")                                            \
    X(kProcessingFailed, "image processing failed")                                                   \
    X(kQueueNotCreated, "the request queue could not be created")                                     \
    X(kWorkerNotStarted, "the request worker could not be started")                                   \
    X(kTextConversion, "a text could not be converted between UTF-8 and UTF-16")                      \
    X(kFileEmpty, "file size unreadable or file empty")                                               \
    X(kReaderOpenFailed, "card reader error: the card reader could not be opened")                    \
    X(kCardNotFound, "card reader error: no card found")                                              \
    X(kCardReadFailed, "card reader error: the card could not be read")                               \
    X(kPinCancelled, "PIN pad entry cancelled")                                                       \
    X(kBadCropRectangle, "crop rectangle invalid")                                                    \
    X(kNoPreviewFrame, "no preview frame has been received yet from that camera")                     \
    X(kOcrNotStarted, "OCR job failed")                                                               \
    X(kPsamNotFound, "social-security card error: no PSAM card detected")                             \
    X(kPsamKeyLevel, "social-security card error: the PSAM card key level is not enough")             \
    X(kPsamAlgorithm, "social-security card error: the PSAM card does not support the algorithm")     \
    X(kPsamNoKey, "social-security card error: the PSAM card has no key for this card")               \
    X(kBadFaceType, "face match type not 1 or 2")                                                     \
    X(kBadFaceThreshold, "face threshold outside 0 to 100")                                           \
    X(kBase64Invalid, "Base64 decoding failed")                                                       \
    X(kJpegInvalid, "a JPEG could not be decoded")                                                    \
    X(kFaceMatchFailed, "face matching failed")                                                       \
    X(kFaceNotFound, "face matching failed")                                                          \
    X(kFaceFeatureFailed, "face matching failed")                                                     \
    X(kBadRegion, "region outside 0 to 100 percent or empty")                                         \
    X(kBadScanWide, "scan-wide value not 1 or 2")                                                     \
    X(kNoSignature, "no signature image")                                                             \
    X(kBadPenMode, "pen option refused")                                                              \
    X(kBadPenWeight, "pen option refused")                                                            \
    X(kBadPenColor, "pen option refused")                                                             \
    X(kPenSettingFailed, "pen option refused")                                                        \
    X(kBarcodeNotStarted, "barcode reading could not start")                                          \
    X(kBadBarcodeFlag, "barcode source flag neither 1 nor 2")                                         \
    X(kBarcodeWorkerLost, "barcode reading failed")                                                   \
    X(kBarcodeNotRunning, "no barcode reading is running")                                            \
    X(kOcrWorkerLost, "OCR job failed")                                                               \
    X(kOcrLanguage, "OCR job failed")                                                                 \
    X(kBadPaperMode, "paper size mode outside 0 to 7")                                                \
    X(kFileTooLarge, "file larger than 10485759 bytes")                                               \
    X(kOutOfRange, "value out of range")                                                              \
    X(kBadJpegPriority, "JPEG size priority not 1 or 2")                                              \
    X(kNotRecording, "no camera is recording")

// A PlugError without a row above stops the build: this switch names every
// row, and the file is compiled with -Werror=switch.
[[maybe_unused]] constexpr bool Listed(PlugError code)
{
    // The switch has no default label on purpose. A default would satisfy -Wswitch for every
    // enumerator and hide a missing row. Listing each row as its own case also turns a row
    // repeated by mistake into a duplicate-case-value compile error, so the list cannot hold the
    // same code twice.
    switch (code) {
// Each row becomes a bare label with its text dropped, so X(kBusy, "busy: ...") expands to "case
// kBusy:". All the labels fall through to the one return true below.
#define VELM_PLUG_CASE(code, text) case code:
        // This expands the whole list in place. Adding an enumerator to PlugError.h without adding
        // a row here leaves it out of this switch, and the -Werror=switch build then fails.
        VELM_PLUG_ERROR_TEXTS(VELM_PLUG_CASE)
#undef VELM_PLUG_CASE
        return true;
    }
    // Execution reaches this line only for a value that matches no row. An example is
    // static_cast<PlugError>(6), since 6 has no enumerator between kMalformed (5) and
    // kFolderMissing (7). The switch exists mainly for its compile-time check, so this result
    // carries little meaning.
    return false;
}

}  // namespace

// The rows come out in the order the macro writes them, which is ascending by code. The vector is
// a function-local static, so it is built once on the first call, with C++11 making that first
// construction safe even when several threads call at once. Every later call returns a reference
// to that same vector, and the reference stays valid for the life of the program.
const std::vector<PlugErrorText>& PlugErrorTexts()
{
// The # operator turns the code argument into a string literal. So X(kNotOpen, "the device is not
// open") becomes PlugErrorText{kNotOpen, "kNotOpen", "the device is not open"}, which keeps each
// name equal to its enumerator's spelling without writing it twice. The trailing comma after the
// last row is legal inside a braced list.
#define VELM_PLUG_ROW(code, text) PlugErrorText{code, #code, text},
    // The expansion here produces one element per macro row, so the vector's size always equals
    // the number of rows. Because the switch above matches every enumerator, that is also the
    // number of PlugError enumerators.
    static const std::vector<PlugErrorText> texts = {VELM_PLUG_ERROR_TEXTS(VELM_PLUG_ROW)};
#undef VELM_PLUG_ROW
    // The caller receives a reference, not a copy, so reading the table repeatedly costs nothing
    // beyond the first construction.
    return texts;
}

#undef VELM_PLUG_ERROR_TEXTS

}  // namespace velm
