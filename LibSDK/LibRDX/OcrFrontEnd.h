// The OCR instance behind OCR_Create. Each job runs in a worker process of
// its own, which logs into the folder given at start-up; a started
// instance is what a job needs.
#ifndef VELM_LIBSDK_LIBRDX_OCRFRONTEND_H
#define VELM_LIBSDK_LIBRDX_OCRFRONTEND_H

#include "common/LibUTK.h"

#include <string>

namespace velm::rdx {

class OcrFrontEnd {
public:
    OcrFrontEnd() = default;
    ~OcrFrontEnd();
    OcrFrontEnd(const OcrFrontEnd&) = delete;
    OcrFrontEnd& operator=(const OcrFrontEnd&) = delete;

    // Fails with OCR_ERROR_ALREADY_STARTED on a started instance.
    void Startup(UTK_LOG log, std::u16string logFolder);
    // Does nothing on an instance that is not started.
    void Cleanup() noexcept;

private:
    bool started_ = false;
    UTK_LOG log_ = nullptr;
    std::u16string logFolder_;
};

}  // namespace velm::rdx

#endif  // VELM_LIBSDK_LIBRDX_OCRFRONTEND_H
