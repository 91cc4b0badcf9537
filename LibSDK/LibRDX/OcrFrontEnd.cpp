#include "OcrFrontEnd.h"

#include "Errors.h"

namespace velm::rdx {

OcrFrontEnd::~OcrFrontEnd()
{
    Cleanup();
}

void OcrFrontEnd::Startup(UTK_LOG log, std::u16string logFolder)
{
    exports::FailUnless(!started_, OCR_ERROR_ALREADY_STARTED);
    log_ = log;
    logFolder_ = std::move(logFolder);
    started_ = true;
}

void OcrFrontEnd::Cleanup() noexcept
{
    started_ = false;
    log_ = nullptr;
}

}  // namespace velm::rdx
