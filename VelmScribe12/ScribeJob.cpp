/*
 * Runs one OCR job through the engine's document. Run picks a profile from the output format;
 * Prepare loads it, checks the language and creates document_; LoadImages adds each listed image
 * with its resolution; the document is processed with a Sink reporting progress; and Export writes
 * the result. The engine either comes from its library through StartEngine or is borrowed through
 * UseEngine, and a borrowed engine is used whenever one is set. Every step returns 0 or a result
 * code from JobTables.h, and Run stops at the first nonzero one.
 */
#include "ScribeJob.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <memory>

#include "JobTables.h"
#include "common/LibIMK.h"
#include "common/UtkText.h"

namespace velm::scribe {
namespace {

constexpr int32_t kDefaultDpi = 96;
// Below this an image's resolution is no real one (a JFIF aspect ratio of
// 1:1 reads as 1 dpi) and would mislead the engine's page analysis.
constexpr int32_t kLowestDpi = 50;
// The processing result that Run reports as kAborted rather than kProcessing.
constexpr uint32_t kAbortResult = 0x80004004u;

// Reinterprets the engine's signed result as unsigned, so the log prints it in hex and it can be
// compared with kAbortResult.
uint32_t Hex(int32_t value)
{
    return static_cast<uint32_t>(value);
}

}  // namespace

// Turns the engine's page stages into progress messages, one counter per kind.
class ScribeJob::Sink final : public ocr_engine::PageSink {
public:
    explicit Sink(const ProgressWriter& writer) : writer_(writer) {}

    // Stages that KindOfStage maps to -1 send nothing. The other kinds count separately, so the
    // third recognised page sends kind 2 with counter 3, whatever other stages came between.
    void PageProcessed(int32_t, int32_t stage) override
    {
        const int32_t kind = KindOfStage(stage);
        if (kind < 0)
            return;
        ++counters_[kind];
        writer_(kind, counters_[kind]);
    }

private:
    // Refers to the job's progress_, which outlives the Sink, a local of Run.
    const ProgressWriter& writer_;
    int32_t counters_[4] = {0, 0, 0, 0};
};

ScribeJob::~ScribeJob()
{
    if (document_ != nullptr)
        document_->Release();
    if (engine_ != nullptr)
        engine_->Release();
    // The engine's code stays loaded until the process ends: objects of its
    // run-time libraries may still be torn down at exit.
}

int32_t ScribeJob::StartEngine(const std::u16string& enginePath)
{
    if (!library_.Open(Utf8Of(enginePath.c_str()))) {
        UTK_Log_Print(log_, u"Startup::LoadLibraryEx(%s) error: %hs", enginePath.c_str(), library_.LastError().c_str());
        return kEngineLoad;
    }
    const auto initialize = library_.Function<OcrInitializeEngine>("InitializeEngine");
    if (initialize == nullptr) {
        UTK_Log_Print(log_, u"Startup::GetProcAddress(InitializeEngine) error: %hs", library_.LastError().c_str());
        return kEngineEntry;
    }
    // engine_ is cleared on failure so the destructor releases nothing for an engine that did not
    // start.
    if (const int32_t result = initialize(&engine_); result != 0 || engine_ == nullptr) {
        UTK_Log_Print(log_, u"Startup::InitializeEngine() error: 0x%0x", Hex(result));
        engine_ = nullptr;
        return kEngineInit;
    }
    int32_t threads = 0;
    // Only the call's result matters here; a failure leaves engine_ set, and the destructor
    // releases it.
    if (const int32_t result = engine_->GetMultiProcessingThreads(&threads); result != 0) {
        UTK_Log_Print(log_, u"Startup::get_MultiProcessingParams() error: 0x%0x", Hex(result));
        return kMultiProcessing;
    }
    return kSuccess;
}

int32_t ScribeJob::Prepare(const JobRequest& request, const char* profile)
{
    // Must run before LoadImages and Export, which use the document_ made here.
    ocr_engine::Engine* engine = borrowed_ != nullptr ? borrowed_ : engine_;
    if (const int32_t result = engine->LoadPredefinedProfile(profile); result != 0) {
        UTK_Log_Print(log_, u"SetScenario::LoadPredefinedProfile(%hs) error: 0x%0x", profile, Hex(result));
        UTK_Log_Print(log_, u"Process::SetScenario() error: %d", static_cast<int>(kProfile));
        return kProfile;
    }
    const std::string language = Utf8Of(request.language.c_str());
    if (const int32_t result = engine->CheckLanguage(language.c_str()); result != 0) {
        UTK_Log_Print(log_, u"SetRecognizer::CreateCompoundTextLanguage(%s) error: 0x%0x", request.language.c_str(),
                      Hex(result));
        UTK_Log_Print(log_, u"Process::SetRecognizer() error: %d", static_cast<int>(kLanguage));
        return kLanguage;
    }
    // CreateDocument gets the same UTF-8 language text that passed CheckLanguage.
    if (const int32_t result = engine->CreateDocument(language.c_str(), &document_); result != 0) {
        UTK_Log_Print(log_, u"Process::CreateFRDocument() error: 0x%0x", Hex(result));
        document_ = nullptr;
        return kDocument;
    }
    return kSuccess;
}

int32_t ScribeJob::LoadImages(const std::string& json)
{
    rapidjson::Document root;
    root.Parse(json.c_str());
    if (root.HasParseError()) {
        UTK_Log_Print(log_, u"Process::ParseJson() error: %d", static_cast<int>(root.GetParseError()));
        return kJobText;
    }
    if (!root.IsObject() || !root.HasMember("images") || !root["images"].IsArray()) {
        UTK_Log_Print(log_, u"Process::IsArray() error: non-arry json format");
        return kJobText;
    }
    // IMK is used only for resolutions; without it every image still loads at kDefaultDpi.
    void* imk = IMK_Create();
    if (imk != nullptr)
        IMK_Startup(imk);
    const auto& images = root["images"];
    int32_t loaded = 0;
    // Entries without a string "file", and files the document refuses, are skipped. loaded counts
    // only added pages, so it is the page index of the image just added.
    for (const auto& image : images.GetArray()) {
        if (!image.IsObject() || !image.HasMember("file") || !image["file"].IsString())
            continue;
        const std::string file = image["file"].GetString();
        const std::u16string wide = Utf16Of(file);
        if (const int32_t result = document_->AddImageFile(file.c_str()); result != 0) {
            UTK_Log_Print(log_, u"LoadImageFile::AddImageFile(%s) error: 0x%0x", wide.c_str(), Hex(result));
            continue;
        }
        int32_t xdpi = 0, ydpi = 0;
        // For example, a JFIF image reading 1 dpi, or one whose EXIF read fails, gets 96; only the
        // horizontal resolution is passed on.
        if (imk == nullptr || IMK_IMAGE_EXIF(imk, wide.c_str(), nullptr, nullptr, &xdpi, &ydpi) != 0 ||
            xdpi < kLowestDpi)
            xdpi = kDefaultDpi;
        document_->SetPageResolution(loaded, xdpi);
        ++loaded;
    }
    if (imk != nullptr) {
        IMK_Cleanup(imk);
        IMK_Delete(imk);
    }
    UTK_Log_Print(log_, u"Total number of images is %d, The number of loaded images is %d",
                  static_cast<int>(images.Size()), static_cast<int>(loaded));
    // Zero loaded pages, even from a nonempty list, gives kNoImage.
    return loaded > 0 ? kSuccess : kNoImage;
}

int32_t ScribeJob::Export(const JobRequest& request)
{
    const OutputFormat* format = OutputFormatOf(request.outputFormat);
    // A format that exports nothing leaves the recognised document unwritten and the job
    // successful.
    if (format == nullptr)
        return kSuccess;
    ocr_engine::ExportParams params;
    const PaperSize paper = PaperSizeOf(request.paperSizeMode);
    params.paperSizeMode = paper.sizeMode;
    params.paperWidth = paper.width;
    params.paperHeight = paper.height;
    params.pdfExportMode = PdfExportModeOf(request.pdfExportMode).engineValue;
    params.pdfaCompliance = PdfaComplianceOf(request.pdfaCompliance).engineValue;
    // A quality of 0 becomes 1, and 150 becomes 100.
    params.imageQuality = std::clamp(request.quality, 1, 100);
    // Uses the request's paper size value, not the PaperSize found above, so values outside 0 to 7
    // give 0.
    params.sheetPaper = SheetPaperOf(request.paperSizeMode);
    const std::string path = Utf8Of(request.outputPath.c_str());
    if (const int32_t result = document_->Export(path.c_str(), format->engineFormat, params); result != 0) {
        UTK_Log_Print(log_, u"%hs::Export(%s) error: 0x%0x", format->exportName, request.outputPath.c_str(),
                      Hex(result));
        return kExport;
    }
    return kSuccess;
}

int32_t ScribeJob::Run(const JobRequest& request)
{
    const OutputFormat* format = OutputFormatOf(request.outputFormat);
    // Without an exporting format, recognition uses kDefaultProfile.
    if (const int32_t result = Prepare(request, format != nullptr ? format->profile : kDefaultProfile); result != 0)
        return result;
    // The converted text is freed as soon as it is copied into json, before any step that can
    // return.
    char* utf8 = UTK_UNICODE_To_UTF8(request.body.c_str());
    if (utf8 == nullptr) {
        UTK_Log_Print(log_, u"Process::UTK_UNICODE_To_UTF8() error: Out Of Memory");
        return kOutOfMemory;
    }
    std::string json(utf8);
    UTK_Free(utf8);
    // Paths arrive with Windows separators, unescaped.
    std::replace(json.begin(), json.end(), '\\', '/');
    if (const int32_t result = LoadImages(json); result != 0)
        return result;

    Sink sink(progress_);
    // The Sink turns the document's page stages into progress messages. An abort result maps to
    // kAborted, and any other failure maps to kProcessing.
    if (const int32_t result = document_->Process(&sink); result != 0) {
        UTK_Log_Print(log_, u"Process::Process() error: 0x%0x", Hex(result));
        return Hex(result) == kAbortResult ? kAborted : kProcessing;
    }
    return Export(request);
}

}  // namespace velm::scribe
