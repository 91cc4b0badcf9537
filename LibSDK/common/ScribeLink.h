// The messages between LibRDX and its OCR worker VelmScribe12, over one
// SOCK_SEQPACKET connection that the worker opens to the socket LibRDX
// listens on in the private runtime folder.
//
// LibRDX -> worker: one ScribeRequest, then one message of exactly
// bodyBytes: the job's JSON text in UTF-16 with its terminating zero unit.
// Worker -> LibRDX: ScribeMessage records, progress (kinds 0 to 3) while the
// pages are processed, then one final record (kind 4).
#ifndef VELM_LIBSDK_COMMON_SCRIBELINK_H
#define VELM_LIBSDK_COMMON_SCRIBELINK_H

#include <cstddef>
#include <cstdint>

namespace velm::scribe {

// The socket's name in the private runtime folder.
constexpr char kSocketName[] = "VELM_OCR_PIPE_NAME_5D0E3C71-8A2F-4B96-B1C4-7E3F09A6D258";

constexpr size_t kPathUnits = 1024;
constexpr size_t kResultPathUnits = 8192;
// The largest body the worker reads (UTF-16 bytes).
constexpr uint32_t kMaxBodyBytes = 4u * 1024 * 1024;

struct ScribeRequest {
    uint32_t reserved;
    char16_t engine[kPathUnits];    // full path of the engine library
    char16_t language[kPathUnits];  // "ChinesePRC,English"
    int32_t paperSizeMode;
    int32_t quality;  // PDF image quality
    int32_t outputFormat;
    int32_t pdfExportMode;
    int32_t pdfaCompliance;
    char16_t outputPath[kPathUnits];
    uint32_t bodyBytes;
};
static_assert(sizeof(ScribeRequest) == 6172, "ScribeRequest layout");
static_assert(offsetof(ScribeRequest, engine) == 4 && offsetof(ScribeRequest, language) == 2052 &&
                  offsetof(ScribeRequest, paperSizeMode) == 4100 && offsetof(ScribeRequest, quality) == 4104 &&
                  offsetof(ScribeRequest, outputFormat) == 4108 && offsetof(ScribeRequest, pdfExportMode) == 4112 &&
                  offsetof(ScribeRequest, pdfaCompliance) == 4116 && offsetof(ScribeRequest, outputPath) == 4120 &&
                  offsetof(ScribeRequest, bodyBytes) == 6168,
              "ScribeRequest offsets");

enum MessageKind : int32_t {
    kKindPrepared = 0,
    kKindAnalysed = 1,
    kKindRecognised = 2,
    kKindSynthesised = 3,
    kKindFinal = 4,
};

struct ScribeMessage {
    int32_t result;                   // final record: the job's result code
    int32_t progress;                 // progress records: pages that reached this kind's stage
    int32_t kind;                     // MessageKind
    char16_t path[kResultPathUnits];  // final record: the request's output path
};
static_assert(sizeof(ScribeMessage) == 16396, "ScribeMessage layout");
static_assert(offsetof(ScribeMessage, progress) == 4 && offsetof(ScribeMessage, kind) == 8 &&
                  offsetof(ScribeMessage, path) == 12,
              "ScribeMessage offsets");

}  // namespace velm::scribe

#endif  // VELM_LIBSDK_COMMON_SCRIBELINK_H
