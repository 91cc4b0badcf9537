// Engines that fail where a real one might: InitializeEngine itself
// (VELM_BROKEN_INIT), or reading its multi-processing parameters.
#include "common/OcrEngine.h"

namespace {

using namespace velm::ocr_engine;

class NoThreads final : public Engine {
public:
    int32_t GetMultiProcessingThreads(int32_t*) override { return kFail; }
    int32_t CheckLanguage(const char*) override { return kOk; }
    int32_t LoadPredefinedProfile(const char*) override { return kOk; }
    int32_t CreateDocument(const char*, Document**) override { return kNotImplemented; }
    void Release() override { delete this; }
};

}  // namespace

extern "C" __attribute__((visibility("default"))) int32_t InitializeEngine(Engine** engine)
{
#ifdef VELM_BROKEN_INIT
    *engine = nullptr;
    return kFail;
#else
    *engine = new NoThreads();
    return kOk;
#endif
}
