// The engine stand-in: InitializeEngine and the engine object, over
// Tesseract. Recognition runs on one thread per page (the worker starts the
// engine with OMP_THREAD_LIMIT=1): on a small machine Tesseract's OpenMP
// threads only slow it down.
#include <leptonica/allheaders.h>

#include <new>
#include <string>

#include "Languages.h"
#include "TesseractDocument.h"
#include "common/OcrEngine.h"

namespace velm::ocr_engine {
namespace {

const char* const kProfiles[] = {"TextExtraction_Accuracy", "DocumentConversion_Accuracy",
                                 "DocumentArchiving_Accuracy"};

class TesseractEngine final : public Engine {
public:
    int32_t GetMultiProcessingThreads(int32_t* threads) override
    {
        if (threads == nullptr)
            return kInvalidArg;
        *threads = 1;
        return kOk;
    }

    int32_t CheckLanguage(const char* languages) override
    {
        if (languages == nullptr || TesseractLanguages(languages, TessDataPath()).empty())
            return kUnknownLanguage;
        return kOk;
    }

    int32_t LoadPredefinedProfile(const char* profile) override
    {
        if (profile != nullptr)
            for (const char* known : kProfiles)
                if (std::string(known) == profile)
                    return kOk;
        return kInvalidArg;
    }

    int32_t CreateDocument(const char* languages, Document** document) override
    {
        if (document == nullptr || languages == nullptr)
            return kInvalidArg;
        const std::string tesseract = TesseractLanguages(languages, TessDataPath());
        if (tesseract.empty())
            return kUnknownLanguage;
        *document = new (std::nothrow) TesseractDocument(tesseract);
        return *document != nullptr ? kOk : kOutOfMemory;
    }

    void Release() override { delete this; }
};

}  // namespace
}  // namespace velm::ocr_engine

extern "C" __attribute__((visibility("default"))) int32_t InitializeEngine(velm::ocr_engine::Engine** engine)
{
    if (engine == nullptr)
        return velm::ocr_engine::kInvalidArg;
    // Leptonica's messages would go to the worker's standard error, which
    // nobody reads; the engine reports through its results.
    setMsgSeverity(L_SEVERITY_NONE);
    *engine = new (std::nothrow) velm::ocr_engine::TesseractEngine();
    return *engine != nullptr ? velm::ocr_engine::kOk : velm::ocr_engine::kOutOfMemory;
}
