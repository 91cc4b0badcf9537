/*
 * The OCR engine as VelmScribe12 drives it: a shared object with one C entry,
 * InitializeEngine, that hands out the engine object; the engine makes the
 * recognition language and the document; the document loads page images,
 * recognises them (reporting each page's stages to a sink) and exports.
 *
 * Every method returns an engine result: 0 for success, a negative value
 * (HRESULT-like, see the constants) for a failure. The objects are plain
 * C++ interfaces released with Release(); the engine and the worker are
 * built by the same compiler.
 */
#ifndef VELM_LIBSDK_COMMON_OCRENGINE_H
#define VELM_LIBSDK_COMMON_OCRENGINE_H

#include <stdint.h>

namespace velm::ocr_engine {

constexpr int32_t kOk = 0;
constexpr int32_t kFail = static_cast<int32_t>(0x80004005u);
constexpr int32_t kAbort = static_cast<int32_t>(0x80004004u);
constexpr int32_t kInvalidArg = static_cast<int32_t>(0x80070057u);
constexpr int32_t kOutOfMemory = static_cast<int32_t>(0x8007000Eu);
constexpr int32_t kFileNotFound = static_cast<int32_t>(0x80070002u);
constexpr int32_t kNotImplemented = static_cast<int32_t>(0x80004001u);
constexpr int32_t kUnknownLanguage = static_cast<int32_t>(0x80040201u);
constexpr int32_t kNotAnImage = static_cast<int32_t>(0x80040202u);
constexpr int32_t kImageTooLarge = static_cast<int32_t>(0x80040203u);
constexpr int32_t kWriteFailed = static_cast<int32_t>(0x80040204u);
constexpr int32_t kUnsupported = static_cast<int32_t>(0x80040205u);  // PDF/A the engine cannot make

// Export format codes.
enum ExportFormat : int32_t {
    kFormatRtf = 0,
    kFormatXls = 3,
    kFormatPdf = 4,
    kFormatText = 6,
    kFormatDocx = 8,
    kFormatXlsx = 9,
};

// Page-processed stages reported to the sink.
enum PageStage : int32_t {
    kStagePrepared = 0,    // the image is loaded and prepared
    kStageAnalysed = 3,    // layout found (blocks, lines)
    kStageRecognised = 4,  // text recognised
    kStageSynthesised = 5  // the page's document structure is built
};

// What an export is given; each format reads the members that concern it.
struct ExportParams {
    int32_t paperSizeMode = 0;   // 0 as the image, 2 fixed (width x height), 4 automatic
    int32_t paperWidth = 0;      // twips, fixed size only
    int32_t paperHeight = 0;     // twips, fixed size only
    int32_t pdfExportMode = 2;   // 1 text on image, 2 image on text, 4 text only
    int32_t pdfaCompliance = 0;  // 0 none, else a PDF/A level
    int32_t imageQuality = 80;   // JPEG quality of the page images in a PDF
    int32_t sheetPaper = 0;      // spreadsheet paper: 0 default, 1 letter, 7 A3, 8 A4, 9 A5, 10 B4
};

class PageSink {
public:
    // Called on the thread that runs Process, once per page and stage.
    virtual void PageProcessed(int32_t page, int32_t stage) = 0;

protected:
    ~PageSink() = default;
};

class Document {
public:
    // Adds the image file as the next page; its resolution starts at 96 dpi.
    virtual int32_t AddImageFile(const char* path) = 0;
    virtual int32_t SetPageResolution(int32_t page, int32_t dpi) = 0;
    // Recognises every page in the document's language.
    virtual int32_t Process(PageSink* sink) = 0;
    virtual int32_t Export(const char* path, int32_t format, const ExportParams& params) = 0;
    // The recognised text of every page (UTF-8, pages separated by '\f'),
    // valid until the next call on the document.
    virtual const char* Text() = 0;
    virtual void Release() = 0;

protected:
    ~Document() = default;
};

class Engine {
public:
    // Threads the engine may use for one page (read only).
    virtual int32_t GetMultiProcessingThreads(int32_t* threads) = 0;
    // Checks a recognition language: names separated by commas ("ChinesePRC,English").
    virtual int32_t CheckLanguage(const char* languages) = 0;
    // Whether the named profile exists.
    virtual int32_t LoadPredefinedProfile(const char* profile) = 0;
    virtual int32_t CreateDocument(const char* languages, Document** document) = 0;
    virtual void Release() = 0;

protected:
    ~Engine() = default;
};

}  // namespace velm::ocr_engine

extern "C" {
// The entry VelmScribe12 resolves in the engine library.
typedef int32_t (*OcrInitializeEngine)(velm::ocr_engine::Engine** engine);
}

#endif  // VELM_LIBSDK_COMMON_OCRENGINE_H
