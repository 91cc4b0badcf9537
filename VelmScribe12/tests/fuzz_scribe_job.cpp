// The job text of a request, any bytes, through the worker's job on an
// engine that accepts every image without reading it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "ScribeJob.h"
#include "common/OcrEngine.h"

namespace {

using namespace velm::ocr_engine;

class Pages final : public Document {
public:
    // One name is a page (a file that is not there, so nothing is read); the
    // rest are missing.
    int32_t AddImageFile(const char* path) override
    {
        return std::string(path) == "/velm-fuzz/page" ? kOk : kFileNotFound;
    }
    int32_t SetPageResolution(int32_t, int32_t) override { return kOk; }
    int32_t Process(PageSink* sink) override
    {
        sink->PageProcessed(0, kStagePrepared);
        return kOk;
    }
    int32_t Export(const char*, int32_t, const ExportParams&) override { return kOk; }
    const char* Text() override { return ""; }
    void Release() override { delete this; }
};

class Accepting final : public Engine {
public:
    int32_t GetMultiProcessingThreads(int32_t* threads) override
    {
        *threads = 1;
        return kOk;
    }
    int32_t CheckLanguage(const char*) override { return kOk; }
    int32_t LoadPredefinedProfile(const char*) override { return kOk; }
    int32_t CreateDocument(const char*, Document** document) override
    {
        *document = new Pages();
        return kOk;
    }
    void Release() override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    velm::scribe::JobRequest request;
    request.language = u"English";
    request.outputFormat = 5;  // recognised, not exported
    // The bytes as UTF-16 units, as the body arrives.
    for (size_t i = 0; i + 1 < size; i += 2) {
        const char16_t unit = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
        if (unit == 0)
            break;
        request.body += unit;
    }
    Accepting engine;
    velm::scribe::ScribeJob job(nullptr, [](int32_t, int32_t) {});
    job.UseEngine(&engine);
    job.Run(request);
    return 0;
}
