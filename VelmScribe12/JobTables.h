// The values of an OCR request and what each stands for: paper sizes,
// output formats, PDF modes and PDF/A levels, as logged and as handed to
// the engine, and the result codes of the final message.
#ifndef VELM_VELMSCRIBE12_JOBTABLES_H
#define VELM_VELMSCRIBE12_JOBTABLES_H

#include <cstdint>

#include "common/OcrEngine.h"

namespace velm::scribe {

// Result codes of the final message.
enum Result : int32_t {
    kSuccess = 0,
    kFailed = 1,  // reading the header failed; an engine call failed unexpectedly
    kOutOfMemory = 5,
    kEngineLoad = 9,
    kEngineEntry = 10,
    kProcessing = 25,  // reading the body failed; processing the document failed
    kAborted = 32,
    kMultiProcessing = 34,
    kLanguageDatabase = 35,
    kLanguage = 36,
    kRecognizer = 37,
    kSynthesis = 38,
    kProfile = 39,
    kPrepareMode = 40,
    kDocument = 41,
    kConnectionPoints = 42,
    kEventsPoint = 43,
    kEventsConnect = 44,
    kJobText = 45,
    kNoImage = 49,
    kTextExportParams = 50,
    kExport = 51,
    kRtfExportParams = 52,
    kPaperSizeParams = 53,
    kPdfExportParams = 54,
    kXlExportParams = 55,
    kEngineInit = 56,
};

struct PaperSize {
    int32_t value;
    const char* name;       // as logged
    int32_t sizeMode;       // 0 as the image, 2 fixed, 4 automatic
    int32_t width, height;  // twips
};
// The paper size of a request value; a value outside the table gives a
// fixed page of value x value twips with a null name.
PaperSize PaperSizeOf(int32_t value);

struct OutputFormat {
    int32_t value;
    int32_t engineFormat;  // ocr_engine::ExportFormat
    const char* profile;
    const char* exportName;  // "ExportTxt", ... as logged
    int32_t paramsFailure;   // the result when the export parameters cannot be made
};
// Null for a value that exports nothing.
const OutputFormat* OutputFormatOf(int32_t value);
// The profile a value that exports nothing recognises with.
constexpr char kDefaultProfile[] = "DocumentConversion_Accuracy";

struct NamedValue {
    const char* name;  // null outside the table
    int32_t engineValue;
};
NamedValue PdfExportModeOf(int32_t value);
NamedValue PdfaComplianceOf(int32_t value);
// The spreadsheet paper of a paper size value 0 to 7; 0 for others.
int32_t SheetPaperOf(int32_t paperSize);

// The message kind of an engine stage, -1 for a stage that sends nothing.
int32_t KindOfStage(int32_t stage);

}  // namespace velm::scribe

#endif  // VELM_VELMSCRIBE12_JOBTABLES_H
