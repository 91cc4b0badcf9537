// The ZAZ sensors through libZAZAPIt.so, linked at build time: LibTMB takes
// every capture step itself on its worker (CaptureWorker).
#ifndef VELM_LIBSDK_LIBTMB_BACKENDS_CZAZ_H
#define VELM_LIBSDK_LIBTMB_BACKENDS_CZAZ_H

#include "CaptureWorker.h"

namespace velm::tmb {

class CZAZ : public CaptureWorker {
public:
    ~CZAZ() override;

private:
    int32_t OpenDevice() override;
    void CloseDevice() override;
    int32_t VerifyRecords(const char16_t* first, const char16_t* second, int16_t* score) override;
    void RunJob(JobKind job) override;
    void LogInformation();
    // The presses of a job: the state of the last press's image when all
    // were taken (*completed set), else the state that ended them.
    int32_t TakePresses(JobKind job, int32_t* imagesTaken, bool* completed);
    // The record of character buffer 1 after the presses, into record.
    int32_t UploadRecord(JobKind job, uint8_t* record, int32_t* length);

    void* device_ = nullptr;
};

}  // namespace velm::tmb

#endif  // VELM_LIBSDK_LIBTMB_BACKENDS_CZAZ_H
